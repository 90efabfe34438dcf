// The store's pulls of the server's records: the launch pull, ranged pulls for
// navigation and pages, and the merge of an answer. Every pull fails silently and
// drops an answer that has gone stale meanwhile (another user signed in, the
// token gone, or a newer pull of its kind took over).
#include "store/AppStore.h"

#include "store/AppStoreSaveScope.h"

#include "store/ChangeStream.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "net/TokenStore.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/DictionaryManager.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroSignal>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPulls, "pendro.store.pulls", QtInfoMsg)

using namespace std::chrono_literals;

std::optional<QString> AppStore::sessionToken() const
{
    return m_deps.tokens ? m_deps.tokens->currentAuthToken() : std::nullopt;
}

std::optional<QString> AppStore::storedUserId() const
{
    return m_deps.defaults->string(SettingsKeys::authUserId);
}

QSet<QString> AppStore::pendingEntityIds() const
{
    return m_deps.outbox ? m_deps.outbox->pendingEntityIds() : QSet<QString>();
}

SyncOutbox::ChangeMark AppStore::markChanges()
{
    return m_deps.outbox ? m_deps.outbox->markChanges() : SyncOutbox::ChangeMark();
}

CancelToken AppStore::restartPull(CancelToken& slot)
{
    if (slot)
        slot->cancel();
    slot = Cancellation::create();
    return slot;
}

void AppStore::cancelPulls()
{
    for (CancelToken* slot : {&m_ssePull, &m_navPull, &m_viewPull, &m_launchPull}) {
        if (*slot)
            (*slot)->cancel();
        slot->reset();
    }
    // A cancelled launch pull still ends by itself; the next request starts a new one.
    m_launchPullRunning = false;
}

// ---- the launch pull ----

QCoro::Task<> AppStore::refreshFromServer()
{
    if (!sessionToken())
        co_return;
    QPointer<AppStore> self(this);
    if (m_launchPullRunning) {
        const QUuid joined = m_launchPullId;
        while (self && m_launchPullRunning && m_launchPullId == joined) {
            const QUuid ended = co_await qCoro(this, &AppStore::launchPullEnded);
            if (ended == joined)
                break;
        }
        co_return;
    }
    const QUuid id = QUuid::createUuid();
    m_launchPullId = id;
    m_launchPullRunning = true;
    m_launchPull = Cancellation::create();
    co_await launchPullBody(m_launchPull);
    if (!self)
        co_return;
    // Unless sign-out let a newer launch pull take this one's place meanwhile.
    if (m_launchPullId == id) {
        m_launchPullRunning = false;
        m_launchPull.reset();
    }
    Q_EMIT launchPullEnded(id);
}

QCoro::Task<> AppStore::launchPullBody(CancelToken cancel)
{
    QPointer<AppStore> self(this);
    const std::optional<QString> userId = storedUserId();
    if (m_deps.outbox) {
        m_deps.outbox->rebindToCurrentUser();
        co_await m_deps.outbox->flushAndWait(); // our own queued changes first
        if (!self)
            co_return;
    }
    if (!m_deps.sync || cancel->isCancelled())
        co_return;
    const SyncOutbox::ChangeMark changes = markChanges();
    PullResult result = co_await m_deps.sync->pull(std::nullopt, std::nullopt, 15s, cancel);
    if (!self)
        co_return;
    if (!result) {
        qCInfo(lcPulls) << "launch pull failed; keeping local data";
        if (!cancel->isCancelled() && sessionToken() && m_deps.stream)
            m_deps.stream->connect();
        co_return;
    }
    co_await readHistoryForLater(result.value(), std::nullopt);
    if (!self)
        co_return;
    if (cancel->isCancelled() || storedUserId() != userId || !sessionToken())
        co_return; // stale: signed out, or someone else signed in, while it was in flight
    applyPull(result.value(), std::nullopt, changes.entityIds());
    const bool first = !std::exchange(m_hasPulledSinceLaunch, true);
    if (first || m_staleCheckPending)
        checkDayRollover();
    if (sessionToken() && m_deps.stream)
        m_deps.stream->connect();
}

// ---- ranged pulls ----

QCoro::Task<bool> AppStore::pullRange(QString from, QString to, CancelToken cancel)
{
    if (!sessionToken() || !m_deps.sync)
        co_return false;
    // The days go into the query as they stand, so they must be days.
    if (!parseDayKey(from) || !parseDayKey(to)) {
        qCWarning(lcPulls) << "not pulling a span that is not two days:" << from << to;
        co_return false;
    }
    const QString today = todayKey();
    const QString last = qMin(to, today); // never past today
    if (last < from)
        co_return false;

    QPointer<AppStore> self(this);
    const std::optional<QString> userId = storedUserId();
    const SyncOutbox::ChangeMark changes = markChanges();
    PullResult result = co_await m_deps.sync->pullRange(from, last, cancel);
    if (!self || !result)
        co_return false;
    const std::optional<DayRange> range = DayRange{from, last}; // named: see PoolWork.h
    co_await readHistoryForLater(result.value(), range);
    if (!self)
        co_return false;
    if ((cancel && cancel->isCancelled()) || storedUserId() != userId || !sessionToken())
        co_return false;
    applyPull(result.value(), range, changes.entityIds());
    co_return true;
}

QCoro::Task<> AppStore::runRangedPull(QString from, QString to, CancelToken cancel)
{
    co_await pullRange(std::move(from), std::move(to), std::move(cancel));
}

void AppStore::startNavPull(const QString& from, const QString& to)
{
    // Begun from the event loop: a start or switch that brings the view to today
    // queues its own operations first, so this pull's pending snapshot holds them.
    const CancelToken cancel = restartPull(m_navPull);
    QTimer::singleShot(0, this, [this, from, to, cancel] {
        if (!cancel->isCancelled())
            runRangedPull(from, to, cancel);
    });
}

void AppStore::ensureRangeLoaded(const QString& from, const QString& to)
{
    runRangedPull(from, to, restartPull(m_viewPull));
}

// ---- the merge ----

namespace {

// The records already stored keep their places and the new ones follow, in the
// merge's order: the rows then stay in place and a merge writes only the records
// it changed (a new order would rewrite every row of the history).
template <typename Record> void keepStoredOrder(const QList<Record>& before, QList<Record>& merged)
{
    QHash<QString, qsizetype> place;
    place.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        place.insert(before[i].id, i);
    QList<std::pair<qsizetype, qsizetype>> order; // (place, index in `merged`)
    order.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i)
        order.append({place.value(merged[i].id, before.size() + i), i});
    if (std::is_sorted(order.cbegin(), order.cend()))
        return;
    std::sort(order.begin(), order.end());
    QList<Record> ordered;
    ordered.reserve(merged.size());
    for (const auto& [at, i] : std::as_const(order))
        ordered.append(std::move(merged[i]));
    merged = std::move(ordered);
}

} // namespace

// The local tasks a whole answer lacks, with nothing queued: only they can go for
// want of an entry.
QStringList AppStore::unansweredTasks(const SyncPullResponse& response, const QSet<QString>& pending) const
{
    QSet<QString> answered;
    answered.reserve(response.tasks.size());
    for (const TaskModel& t : response.tasks)
        answered.insert(t.id);
    QStringList ids;
    for (const TaskModel& t : m_tasks)
        if (!answered.contains(t.id) && !pending.contains(t.id))
            ids.append(t.id);
    return ids;
}

void AppStore::applyPull(const SyncPullResponse& response, const std::optional<DayRange>& range,
                         const QSet<QString>& pendingSnapshot)
{
    start();
    // The merge needs the days the pull covers and the tasks the entries refer to;
    // an older history not read yet stays as stored, and loses what a removed task
    // takes along without being read.
    const QString first = range ? range->from : todayKey();
    const QString last = range ? range->to : QString();
    readHistoryFor(response, range);
    bool part = !isHistoryLoaded() && historyCovers(first, last);
    const QSet<QString> pending = pendingEntityIds() | pendingSnapshot;
    QSet<QString> tasksWithStoredEntries;
    if (part && !range) // a task only unread time refers to must not look unused
        part = m_deps.defaults->readOwnersAmong(entriesKey, unansweredTasks(response, pending),
                                                [&](const QString& taskId) { tasksWithStoredEntries.insert(taskId); });
    if (!part)
        ensureHistory();
    if (response.earliestDate)
        setEarliestDate(response.earliestDate);

    PullMerge::Input in;
    in.local = {m_tasks, m_timeEntries, m_switchLogs, m_tags};
    if (part)
        in.tasksWithStoredEntries = std::move(tasksWithStoredEntries);
    in.deletedTaskIds = m_deletedTaskIds;
    in.server = {response.tasks, response.timeEntries, response.switchLogs, response.tags};
    in.pending = pending;
    in.range = range;
    in.nowMs = m_deps.clock->now().toMSecsSinceEpoch();
    in.zone = m_deps.clock->timeZone();
    PullMerge::Result merged = PullMerge::merge(in);
    m_deletedTaskIds = std::move(merged.deletedTaskIds);
    keepStoredOrder(m_tasks, merged.merged.tasks);
    keepStoredOrder(m_timeEntries, merged.merged.timeEntries);
    keepStoredOrder(m_switchLogs, merged.merged.switchLogs);
    keepStoredOrder(m_tags, merged.merged.tags);

    if (!merged.stoppedTaskIds.isEmpty())
        suppressStream();
    // The merge and the closings it queues commit together: all four collections
    // reach the disk together or not at all; a rollback leaves unreadable stored
    // values still to be kept aside.
    QList<TaskModel> stopped;
    saveRecomputeQueue([&] {
        setTasks(std::move(merged.merged.tasks));
        if (part) {
            replaceLoadedHistory(std::move(merged.merged.timeEntries), std::move(merged.merged.switchLogs),
                                 merged.removedTaskIds);
        } else {
            setTimeEntries(std::move(merged.merged.timeEntries));
            setSwitchLogs(std::move(merged.merged.switchLogs));
        }
        setTags(std::move(merged.merged.tags));
        stopped = stopMergedTasks(merged.stoppedTaskIds);

        if (m_deps.dictionary) {
            if (response.dictionaries) {
                QList<DictionaryManager::DictEntry> entries;
                entries.reserve(response.dictionaries->size());
                for (const ServerDictEntry& e : *response.dictionaries)
                    entries.append({e.id, e.term, e.hint, e.tagId});
                m_deps.dictionary->mergeServerEntries(entries, pending);
            }
            QSet<QString> tagIds;
            for (const TagModel& t : std::as_const(m_tags))
                tagIds.insert(t.id);
            m_deps.dictionary->pruneActiveTag(tagIds);
        }

        // The save writes what the merge changed, not the collections whole.
    }, [&] {
        if (!m_deps.sync)
            return;
        for (const TaskModel& task : std::as_const(stopped))
            m_deps.sync->updateTask(task, SyncService::TaskField::IsActive);
        for (const TimeEntry& e : closedNow(stopped))
            enqueueEntryClose(e);
    });
}

void AppStore::replaceLoadedHistory(QList<TimeEntry> entries, QList<SwitchLog> logs, const QSet<QString>& removedTaskIds)
{
    rows<TimeEntry>().replacedPart(m_timeEntries, entries);
    rows<TimeEntry>().removeOwned(removedTaskIds);
    rows<SwitchLog>().replacedPart(m_switchLogs, logs);
    rows<SwitchLog>().removeOwned(removedTaskIds);
    m_timeEntries = std::move(entries);
    m_switchLogs = std::move(logs);
    m_derivedRebuild = true;
    m_openEntriesKnown = false;
    inform(&AppStore::timeEntriesChanged);
    inform(&AppStore::switchLogsChanged);
}

// A task the merge stopped stops as the stop button would: its open entries end
// now, instead of running on uncounted by anyone.
QList<TaskModel> AppStore::stopMergedTasks(const QStringList& taskIds)
{
    QList<TaskModel> stopped;
    if (taskIds.isEmpty())
        return stopped;
    const QString now = timestampNow();
    for (const QString& id : taskIds) {
        const auto found = std::find_if(m_tasks.begin(), m_tasks.end(), [&](const TaskModel& t) { return t.id == id; });
        if (found == m_tasks.end())
            continue;
        found->updatedAt = now;
        markChanged(TasksCollection, found - m_tasks.begin());
        closeOpenEntries(id, now);
        stopped.append(*found);
    }
    return stopped;
}
