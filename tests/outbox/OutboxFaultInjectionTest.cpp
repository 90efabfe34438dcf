// The outbox against a misbehaving backend: seeded random runs in which the
// server drops connections, stalls past the time-out, limits the rate, fails,
// expires the session, refuses, or applies a change and loses its answer. Once
// the backend is healthy again, every change must have arrived in queue order or
// have been dropped by the rules, and nothing may have been sent twice unless
// its answer was lost.
#include "DrainFixture.h"

#include "store/Records.h"

#include <QMutex>
#include <QRandomGenerator>

#include <map>
#include <set>

using Reply = FakeBackend::Reply;

namespace {

enum class Answer {
    Success,
    SuccessLost,
    Drop,
    Stall,
    Status429,
    Status500,
    Status503,
    Status401,
    Status400,
    Status404
};

const char* nameOf(Answer a)
{
    switch (a) {
    case Answer::Success: return "success";
    case Answer::SuccessLost: return "applied, answer lost";
    case Answer::Drop: return "dropped connection";
    case Answer::Stall: return "stall";
    case Answer::Status429: return "429";
    case Answer::Status500: return "500";
    case Answer::Status503: return "503";
    case Answer::Status401: return "401";
    case Answer::Status400: return "400";
    case Answer::Status404: return "404";
    }
    return "?";
}

bool isRejection(Answer a)
{
    return a == Answer::Status400 || a == Answer::Status404;
}

// An operation as the server sees it: method, path and body without "tagId" (so
// the re-send without the project is the same operation).
QString keyOf(const QByteArray& method, const QByteArray& path, const QByteArray& body)
{
    QJsonObject object = QJsonDocument::fromJson(body).object();
    object.remove("tagId");
    return QString::fromUtf8(method + ' ' + path + ' ')
           + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString keyOf(const SyncOutbox::Op& op)
{
    return keyOf(op.method.toLatin1(), op.path.toLatin1(), op.body.value_or(QByteArray()));
}

// A record filed under the project `tagId` that names it nowhere else: it stays
// queued when that project's creation is refused.
bool filedUnderOnly(const SyncOutbox::Op& op, const QString& tagId)
{
    QJsonObject object = QJsonDocument::fromJson(op.body.value_or(QByteArray())).object();
    if (op.path.endsWith('/' + tagId) || object.value("tagId").toString() != tagId)
        return false;
    object.remove("tagId");
    return !QJsonDocument(object).toJson(QJsonDocument::Compact).contains(tagId.toUtf8());
}

// What the server did with one request.
struct Event
{
    QString key;
    Answer answer;
    bool hadTag = false; // the body named a project
};

// The server's side of a run: answers drawn from a seeded generator for the
// first `chaosBudget` requests, then a healthy backend. A change, once applied,
// is applied again idempotently (never refused), as the real upserts are.
class ChaosServer
{
public:
    ChaosServer(quint32 seed, int chaosBudget) : m_random(seed), m_budget(chaosBudget) {}

    Reply answer(const FakeBackend::Request& r)
    {
        QMutexLocker lock(&m_mutex);
        const QString key = keyOf(r.method, r.path, r.body);
        const bool hadTag = r.json().contains("tagId") && !r.json().value("tagId").isNull();
        Answer a = m_budget-- > 0 ? draw(r.method == "DELETE") : Answer::Success;
        if (m_applied.count(key) && isRejection(a))
            a = Answer::Success;
        m_events.push_back({key, a, hadTag});
        switch (a) {
        case Answer::Success:
            m_applied.insert(key);
            m_applications.push_back(key);
            return Reply::json(200, "{\"ok\":true}");
        case Answer::SuccessLost:
            m_applied.insert(key);
            m_applications.push_back(key);
            return Reply::drop();
        case Answer::Drop: return Reply::drop();
        case Answer::Stall: return Reply::stall(200);
        case Answer::Status429: return Reply::error(429, "slow down");
        case Answer::Status500: return Reply::error(500, "broken");
        case Answer::Status503: return Reply::error(503, "unavailable");
        case Answer::Status401: return Reply::error(401, "expired");
        case Answer::Status400: return Reply::error(400, "invalid");
        case Answer::Status404: return Reply::error(404, "not found");
        }
        return Reply::json(200);
    }

    std::vector<Event> events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    std::vector<QString> applications() const
    {
        QMutexLocker lock(&m_mutex);
        return m_applications;
    }

private:
    Answer draw(bool isDelete)
    {
        const int roll = int(m_random.bounded(100));
        if (roll < 50)
            return Answer::Success;
        if (roll < 55)
            return Answer::SuccessLost;
        if (roll < 63)
            return Answer::Drop;
        if (roll < 67)
            return Answer::Stall;
        if (roll < 73)
            return Answer::Status429;
        if (roll < 78)
            return Answer::Status500;
        if (roll < 83)
            return Answer::Status503;
        if (roll < 86)
            return Answer::Status401;
        if (roll < 93)
            return Answer::Status400;
        return isDelete || roll < 96 ? Answer::Status404 : Answer::Status400;
    }

    mutable QMutex m_mutex;
    QRandomGenerator m_random;
    int m_budget;
    std::vector<Event> m_events;
    std::set<QString> m_applied;
    std::vector<QString> m_applications;
};

} // namespace

class OutboxFaultInjection : public DrainFixture
{
protected:
    // 50 changes as the store makes them: projects, tasks (some in a project),
    // their updates, time entries and switch records that name them, closings,
    // reasons and deletions. Every operation is distinct on the wire.
    void queueWorkload(QRandomGenerator& random, int count, int& serial)
    {
        auto stamp = [&] {
            return QStringLiteral("2025-03-04T09:%1:%2.000Z")
                .arg(serial / 60 % 60, 2, 10, QChar('0'))
                .arg(serial % 60, 2, 10, QChar('0'));
        };
        for (int made = 0; made < count; ++made, ++serial) {
            const QString n = QString::number(serial);
            const int kind = int(random.bounded(10));
            if (kind == 0 || m_tasks.isEmpty()) {
                TaskModel t;
                t.id = newRecordId();
                t.title = "Task " + n;
                t.status = "open";
                t.createdAt = t.updatedAt = stamp();
                if (!m_tags.isEmpty() && random.bounded(2))
                    t.tagId = m_tags[int(random.bounded(int(m_tags.size())))];
                m_tasks << t.id;
                sync->createTask(t);
            } else if (kind == 1) {
                const QString id = newRecordId();
                m_tags << id;
                sync->createTag(TagModel{id, "Project " + n, serial % 10, stamp(), stamp()});
            } else if (kind <= 3) {
                TaskModel t;
                t.id = m_tasks[int(random.bounded(int(m_tasks.size())))];
                t.title = "Renamed " + n;
                t.updatedAt = stamp();
                sync->updateTask(t, TaskField::Title);
            } else if (kind <= 5) {
                const QString id = newRecordId();
                m_entries << id;
                sync->createTimeEntry(TimeEntry{id, m_tasks.last(), stamp(), std::nullopt, std::nullopt, stamp()});
            } else if (kind == 6 && !m_entries.isEmpty()) {
                const QString id = m_entries[int(random.bounded(int(m_entries.size())))];
                outbox->enqueue("PATCH", "/time-entries/" + id,
                                QJsonObject{{"endedAt", stamp()}, {"durationMs", serial * 1000}}, id);
            } else if (kind == 7) {
                const QString id = newRecordId();
                sync->createSwitchLog(SwitchLog{id, std::nullopt, m_tasks.last(), stamp(), std::nullopt, "voice"});
                sync->updateSwitchLogReason(id, "reason " + n);
                ++made, ++serial;
            } else if (kind == 8 && m_tasks.size() > 1) {
                sync->deleteTask(m_tasks.takeFirst());
            } else {
                sync->deleteDictionaryEntry(newRecordId());
            }
        }
    }

    // Checks one finished run against what the server saw.
    void checkRun(const ChaosServer& server, const QList<SyncOutbox::Op>& queued)
    {
        const std::vector<Event> events = server.events();
        const std::vector<QString> applications = server.applications();
        std::map<QString, std::vector<Event>> byKey;
        for (const Event& e : events)
            byKey[e.key].push_back(e);
        std::set<QString> keys, applied(applications.begin(), applications.end()), droppedKeys;
        for (const SyncOutbox::Op& op : queued)
            ASSERT_TRUE(keys.insert(keyOf(op)).second) << "the workload repeats " << keyOf(op).toStdString();
        for (const Event& e : events)
            ASSERT_TRUE(keys.count(e.key)) << "the server got something never queued: " << e.key.toStdString();
        for (const SyncOutbox::Op& op : dropped)
            EXPECT_TRUE(droppedKeys.insert(keyOf(op)).second) << "reported twice: " << keyOf(op).toStdString();

        // a final refusal: the last answer refused and the rules allow no other try
        auto finallyRefused = [&](const SyncOutbox::Op& op) {
            const auto it = byKey.find(keyOf(op));
            if (it == byKey.end())
                return false;
            const Event& last = it->second.back();
            if (!isRejection(last.answer))
                return false;
            if (op.method == "DELETE" && last.answer == Answer::Status404)
                return false; // done
            return !(last.answer == Answer::Status400 && last.hadTag && op.path.startsWith("/tasks"));
        };
        auto names = [](const SyncOutbox::Op& op, const QString& id) {
            return op.path.endsWith('/' + id) || (op.body && QString::fromUtf8(*op.body).contains(id));
        };
        QList<SyncOutbox::Op> droppedCreates;
        for (const SyncOutbox::Op& op : dropped)
            if (op.method == "POST")
                droppedCreates << op;

        std::vector<QString> expectedOrder;
        for (const SyncOutbox::Op& op : queued) {
            const QString key = keyOf(op);
            std::string what = key.toStdString();
            if (const auto found = byKey.find(key); found != byKey.end()) {
                what += " answered:";
                for (const Event& e : found->second)
                    what += std::string(" ") + nameOf(e.answer) + (e.hadTag ? "(tag)" : "");
            }
            const bool wasApplied = applied.count(key) > 0;
            const bool wasDropped = droppedKeys.count(key) > 0;
            const auto it = byKey.find(key);
            const bool deleteDone =
                op.method == "DELETE" && it != byKey.end() && it->second.back().answer == Answer::Status404;
            // none lost: each change arrived, was refused by the rules, or was already gone
            EXPECT_EQ(int(wasApplied) + int(wasDropped) + int(deleteDone), 1) << what;
            if (wasApplied)
                expectedOrder.push_back(key);
            if (finallyRefused(op)) {
                EXPECT_TRUE(wasDropped) << "refused but not reported: " << what;
            }
            if (wasDropped && !finallyRefused(op)) {
                // taken along by a refused create, and then never sent
                EXPECT_TRUE(std::any_of(
                    droppedCreates.cbegin(), droppedCreates.cend(),
                    [&](const SyncOutbox::Op& create) { return create.id != op.id && names(op, create.entityId); }))
                    << "dropped without reason: " << what;
                EXPECT_EQ(it, byKey.end()) << "a dependant was sent: " << what;
            }
            // sent again only after a lost answer (or once more without its project)
            if (it != byKey.end()) {
                const auto& seq = it->second;
                for (size_t i = 0; i + 1 < seq.size(); ++i) {
                    const Answer a = seq[i].answer;
                    const bool tagRetry = a == Answer::Status400 && seq[i].hadTag && op.path.startsWith("/tasks");
                    EXPECT_TRUE(a != Answer::Success && (!isRejection(a) || tagRetry))
                        << what << ": sent again after " << nameOf(a);
                    if (tagRetry) {
                        EXPECT_FALSE(seq[i + 1].hadTag) << what;
                    }
                }
            }
        }
        // in queue order, each change's repeats right behind it
        std::vector<QString> collapsed;
        for (const QString& key : applications)
            if (collapsed.empty() || collapsed.back() != key)
                collapsed.push_back(key);
        EXPECT_EQ(collapsed, expectedOrder);
    }

    QStringList m_tasks, m_tags, m_entries;
};

TEST_F(OutboxFaultInjection, EveryChangeArrivesInOrderOrIsDroppedByTheRules)
{
    constexpr int runs = 100;
    constexpr int opsPerRun = 50;
    // answered on the server's threads by the run's chaos server
    QMutex serverMutex;
    std::shared_ptr<ChaosServer> current;
    for (const QByteArray method : {"POST", "PATCH", "DELETE"}) {
        backend.addResponder(method, ".*", [&](const FakeBackend::Request& r) -> std::optional<Reply> {
            std::shared_ptr<ChaosServer> chaos;
            {
                QMutexLocker lock(&serverMutex);
                chaos = current;
            }
            return chaos->answer(r);
        });
    }
    for (int run = 0; run < runs; ++run) {
        const quint32 seed = 1000 + run;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        QRandomGenerator random(seed);
        auto server = std::make_shared<ChaosServer>(seed, 60);
        {
            QMutexLocker lock(&serverMutex);
            current = server;
        }
        backend.clearRequests();
        outbox.reset();
        ASSERT_TRUE(defaults->removeRows(signedOut()));
        dropped.clear();
        m_tasks.clear();
        m_tags.clear();
        m_entries.clear();
        setToken(token);
        SyncOutbox& box = makeDrainingOutbox();
        // a refused create leaves nothing behind that names it (or what was taken
        // along with it), but what is filed under a refused project
        QStringList leftBehind;
        box.drain().setOnOpDropped([&](const SyncOutbox::Op& op) {
            dropped.append(op);
            if (op.method != "POST")
                return;
            for (const SyncOutbox::Op& queuedOp : box.ops()) {
                if (op.path == "/tags" && filedUnderOnly(queuedOp, op.entityId))
                    continue;
                if (queuedOp.path.endsWith('/' + op.entityId)
                    || (queuedOp.body && queuedOp.body->contains(op.entityId.toUtf8())))
                    leftBehind << keyOf(queuedOp);
            }
        });

        // half queued up front, the rest while the drain runs
        QList<SyncOutbox::Op> queued; // everything queued, in queue order
        QSet<QString> seen;
        auto noteQueued = [&] {
            for (const SyncOutbox::Op& op : box.ops())
                if (!seen.contains(op.id)) {
                    seen.insert(op.id);
                    queued.append(op);
                }
        };
        int serial = 0;
        queueWorkload(random, opsPerRun / 2, serial);
        noteQueued();
        while (serial < opsPerRun) {
            settle();
            queueWorkload(random, std::min(opsPerRun / 10, opsPerRun - serial), serial);
            noteQueued();
        }

        // drive until empty; an expired session is signed in again as the same user
        bool finished = false;
        for (int round = 0; round < 200 && !finished; ++round) {
            finished = runUntil(
                [&] { return (box.ops().isEmpty() || !tokens->currentAuthToken()) && !box.drain().isDraining(); },
                std::chrono::hours(2));
            if (!tokens->currentAuthToken()) {
                setToken(token);
                box.drain().kick();
                finished = false;
            }
        }
        ASSERT_TRUE(finished && box.ops().isEmpty()) << box.pendingCount() << " left";
        EXPECT_TRUE(leftBehind.isEmpty()) << leftBehind.join('\n').toStdString();
        EXPECT_TRUE(rawRows(signedOut()).isEmpty());
        checkRun(*server, queued);
        if (HasFatalFailure() || HasFailure())
            return;
    }
}
