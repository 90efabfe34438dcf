// A process killed (SIGKILL) while it queues or sends leaves outbox rows from
// which the next process goes on with nothing lost.
#include "OutboxFixture.h"

#include "support/FakeBackend.h"
#include "support/PushBodies.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

using Reply = FakeBackend::Reply;

namespace {

// Reads the helper's lines until `enough` holds for the last number printed.
int readUntil(QProcess& helper, QByteArray& pending, int last, const std::function<bool(int)>& enough)
{
    while (!enough(last)) {
        if (!helper.waitForReadyRead(20000))
            return last;
        pending += helper.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            bool ok = false;
            const int n = pending.left(end).toInt(&ok);
            if (ok)
                last = n;
            pending.remove(0, end + 1);
        }
    }
    return last;
}

} // namespace

using OutboxCrash = OutboxFixture;

TEST_F(OutboxCrash, KilledWhileQueuingLosesNothing)
{
    QRandomGenerator random(7);
    int next = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess helper;
        helper.start(QStringLiteral(OUTBOX_CRASH_HELPER), {"enqueue", dir.path(), QString::number(next), "1500"});
        ASSERT_TRUE(helper.waitForStarted());
        QByteArray pending;
        const int target = next + 20 + int(random.bounded(150));
        int last = readUntil(helper, pending, next - 1, [&](int n) { return n >= target; });
        ASSERT_GE(last, target);
        // it is almost always writing its rows now: that is the moment to kill it
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished());
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
        pending += helper.readAllStandardOutput();
        for (const QByteArray& line : pending.split('\n'))
            if (!line.isEmpty())
                last = std::max(last, line.toInt());

        // the next process: every queued operation is there, in order, and the
        // one that was being queued when the process died is there whole or not at all
        SyncOutbox box(deps());
        const auto& ops = box.ops();
        ASSERT_GE(ops.size(), last + 1);
        ASSERT_LE(ops.size(), last + 2);
        for (qsizetype i = 0; i < ops.size(); ++i)
            ASSERT_EQ(ops[i].entityId, QStringLiteral("op-%1").arg(i));
        EXPECT_TRUE(filesMatching("*.damaged-*").isEmpty());
        next = int(ops.size());
    }
}

TEST_F(OutboxCrash, KilledWhileSendingResumesWithNothingLost)
{
    FakeBackend backend;
    const QString token = backend.issueToken("ada@example.com");
    const int count = 40;
    {
        SyncOutbox box(deps()); // queues only
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("G-%1").arg(i);
            box.enqueue("POST", "/tags", PushBodies::tag(id, "Project"), id);
        }
    }
    write("ca.pem", backend.certificates().caPem);

    // The server's view: every change it applied, in order. A held request has
    // been applied, but its answer never leaves the server (until the kill).
    QMutex mutex;
    QStringList applied;
    int holdAt = -1;
    backend.addResponder("POST", "/tags", [&](const FakeBackend::Request& r) -> std::optional<Reply> {
        QMutexLocker lock(&mutex);
        applied << r.json().value("id").toString();
        if (applied.size() == holdAt)
            return Reply::stall(200);
        return std::nullopt; // stored and answered as usual
    });
    auto appliedCount = [&] {
        QMutexLocker lock(&mutex);
        return int(applied.size());
    };
    auto startHelper = [&](QProcess& helper) {
        helper.start(QStringLiteral(OUTBOX_CRASH_HELPER),
                     {"drain", dir.path(), backend.baseUrl(), file("ca.pem"), token});
        return helper.waitForStarted();
    };

    int kills = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const bool hold = round % 2 == 0;
        const int target = appliedCount() + 2 + round;
        {
            QMutexLocker lock(&mutex);
            holdAt = hold ? target : -1;
        }
        QProcess helper;
        ASSERT_TRUE(startHelper(helper));
        if (hold) {
            ASSERT_TRUE(backend.waitForStalls(1, std::chrono::seconds(20)));
        } else {
            ASSERT_TRUE(backend.waitForRequests(backend.requestCount() + 1, std::chrono::seconds(20)));
            while (appliedCount() < target)
                ASSERT_TRUE(backend.waitForRequests(backend.requestCount() + 1, std::chrono::seconds(20)));
        }
        helper.kill(); // mid-request, or right after an answer
        ASSERT_TRUE(helper.waitForFinished());
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
        ++kills;
        backend.releaseStalls();
        EXPECT_TRUE(filesMatching("*.damaged-*").isEmpty());
    }

    // a last process sends what is left and ends with an empty queue
    {
        QMutexLocker lock(&mutex);
        holdAt = -1;
    }
    QProcess helper;
    ASSERT_TRUE(startHelper(helper));
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());

    // every change arrived, in order; a change went twice only when a kill took its answer
    QStringList distinct;
    for (const QString& id : applied)
        if (distinct.isEmpty() || distinct.last() != id)
            distinct << id;
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("G-%1").arg(i);
    EXPECT_EQ(distinct, expected);
    EXPECT_LE(applied.size() - distinct.size(), kills);
    EXPECT_EQ(backend.records("ada@example.com", "tags").size(), count);
}

// An old file is imported as rows in one transaction and deleted after it: a kill
// at any point leaves every operation once, in order, and the next start finishes.
TEST_F(OutboxCrash, KilledWhileImportingAnOldFileLosesNothingAndAddsNothingTwice)
{
    const QString padding(300, QLatin1Char('x'));
    auto oldQueue = [&](int round) {
        QList<SyncOutbox::Op> ops;
        for (int i = 0; i < 3000; ++i) {
            SyncOutbox::Op op;
            op.id = QStringLiteral("R%1-%2").arg(round).arg(i);
            op.method = "POST";
            op.path = "/tasks";
            op.body = QJsonDocument(QJsonObject{{"id", op.id}, {"pad", padding}}).toJson(QJsonDocument::Compact);
            op.entityId = op.id;
            op.createdAt = "2025-03-04T09:00:00.000Z";
            ops.append(op);
        }
        return ops;
    };
    // Starts the helper on the folder's file and kills it `killAfter` µs after it
    // began to open the queue (never: it ends by itself). Returns the µs it ran.
    auto runHelper = [&](std::optional<quint32> killAfter) -> qint64 {
        QProcess helper;
        helper.start(QStringLiteral(OUTBOX_CRASH_HELPER), {"import", dir.path()});
        EXPECT_TRUE(helper.waitForStarted());
        QByteArray pending;
        EXPECT_EQ(readUntil(helper, pending, -1, [](int n) { return n >= 0; }), 0);
        QElapsedTimer running;
        running.start();
        if (killAfter) {
            QThread::usleep(*killAfter);
            helper.kill();
        }
        helper.waitForFinished();
        return running.nsecsElapsed() / 1000;
    };

    // how long an import runs here, so that the kills fall all over it
    write("sync-outbox-anon.json", OutboxLegacyFile::encode(oldQueue(0)));
    const qint64 importTime = runHelper(std::nullopt);
    ASSERT_FALSE(QFile::exists(file("sync-outbox-anon.json")));
    ASSERT_TRUE(defaults->removeRows(signedOut()));

    QRandomGenerator random(11);
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const QList<SyncOutbox::Op> old = oldQueue(round);
        write("sync-outbox-anon.json", OutboxLegacyFile::encode(old));
        runHelper(quint32(random.bounded(importTime + 1)));

        SyncOutbox box(deps());
        EXPECT_EQ(box.ops(), old);
        EXPECT_EQ(stored(signedOut()), old);
        EXPECT_FALSE(QFile::exists(file("sync-outbox-anon.json")));
        EXPECT_TRUE(filesMatching("*.damaged-*").isEmpty());
        ASSERT_TRUE(defaults->removeRows(signedOut()));
    }
}
