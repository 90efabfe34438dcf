// The pulls themselves are the reconciler's.
#include "store/StoreMerge.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/DictionaryManager.h"
#include "store/StoreHistory.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "store/TaskLifecycle.h"

#include <algorithm>

bool StoreMerge::readHistoryFor(const SyncPullResponse& response, const std::optional<DayRange>& range,
                                const QString& first, const QString& last)
{
    m_history.readFor(response, range);
    return !m_history.isWholeRead() && m_history.covers(first, last);
}

QSet<QString> StoreMerge::pendingEntityIds() const
{
    return m_deps.outbox ? m_deps.outbox->pendingEntityIds() : QSet<QString>();
}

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
QStringList StoreMerge::unansweredTasks(const SyncPullResponse& response, const QSet<QString>& pending) const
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

void StoreMerge::applyPull(const SyncPullResponse& response, const std::optional<DayRange>& range,
                           const QSet<QString>& pendingSnapshot)
{
    m_records.start();
    // The merge needs the days the pull covers and the tasks the entries refer to;
    // an older history not read yet stays as stored, and loses what a removed task
    // takes along without being read.
    const QString first = range ? range->from : dayKeyOf(m_deps.clock->now(), m_deps.clock->timeZone());
    const QString last = range ? range->to : QString();
    bool part = readHistoryFor(response, range, first, last);
    const QSet<QString> pending = pendingEntityIds() | pendingSnapshot;
    QSet<QString> tasksWithStoredEntries;
    if (part && !range) // a task only unread time refers to must not look unused
        part = m_deps.defaults->readOwnersAmong(SettingsKeys::timeEntries, unansweredTasks(response, pending),
                                                [&](const QString& taskId) { tasksWithStoredEntries.insert(taskId); });
    if (!part)
        m_records.ensureWhole();
    if (response.earliestDate)
        m_history.setEarliestDate(response.earliestDate);

    PullMerge::Input in;
    in.local = {m_tasks, m_timeEntries, m_switchLogs, m_tags};
    if (part)
        in.tasksWithStoredEntries = std::move(tasksWithStoredEntries);
    in.deletedTaskIds = m_records.deletedTaskIds();
    in.server = {response.tasks, response.timeEntries, response.switchLogs, response.tags};
    in.pending = pending;
    in.range = range;
    in.nowMs = m_deps.clock->now().toMSecsSinceEpoch();
    in.zone = m_deps.clock->timeZone();
    PullMerge::Result merged = PullMerge::merge(in);
    m_records.deletedTaskIds() = std::move(merged.deletedTaskIds);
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
    saveRecomputeQueue(
        [&] {
            m_records.replaceAll(std::move(merged.merged.tasks));
            if (part) {
                m_records.replaceLoadedHistory(std::move(merged.merged.timeEntries),
                                               std::move(merged.merged.switchLogs), merged.removedTaskIds);
            } else {
                m_records.replaceAll(std::move(merged.merged.timeEntries));
                m_records.replaceAll(std::move(merged.merged.switchLogs));
            }
            m_records.replaceAll(std::move(merged.merged.tags));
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
        },
        [&] {
            if (!m_deps.sync)
                return;
            for (const TaskModel& task : std::as_const(stopped))
                m_deps.sync->updateTask(task, TaskField::IsActive);
            for (const TimeEntry& e : m_lifecycle.closedNow(stopped))
                enqueueEntryClose(e);
        });
}

QList<TaskModel> StoreMerge::stopMergedTasks(const QStringList& taskIds)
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
        m_records.markChanged(StoreRecords::TasksCollection, found - m_tasks.begin());
        m_lifecycle.closeOpenEntries(id, now);
        stopped.append(*found);
    }
    return stopped;
}
