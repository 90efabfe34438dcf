#include "store/PullMerge.h"

#include "store/DateUtils.h"
#include "store/ViewedSpan.h"

namespace {

// One of the two record kinds tied to a task by a timestamp: entries by
// `taskId`/`startedAt`, switch records by `toTaskId`/`switchedAt`.
template <typename Record, typename TaskOf, typename StampOf>
QList<Record> mergeTied(const QList<Record>& local, const QList<Record>& server, const PullMerge::Input& in,
                        const QSet<QString>& removed, const QSet<QString>& mergedTasks, const ViewedSpan& window,
                        TaskOf taskOf, StampOf stampOf)
{
    QSet<QString> serverIds;
    serverIds.reserve(server.size());
    for (const Record& r : server)
        serverIds.insert(r.id);

    QList<Record> out;
    out.reserve(server.size() + local.size());
    for (const Record& r : server) {
        if (in.pending.contains(r.id) || removed.contains(taskOf(r)))
            continue;
        if (in.range || mergedTasks.contains(taskOf(r)))
            out.append(r);
    }
    for (const Record& r : local) {
        if (removed.contains(taskOf(r)))
            continue; // even with its own operation queued: its task is gone
        if (in.pending.contains(r.id))
            out.append(r);
        else if (!serverIds.contains(r.id) && !window.contains(stampOf(r)))
            out.append(r);
    }
    return out;
}

// At most one running task: a pending one wins, else the latest `updatedAt`
// (by instant), the first in order on a tie. Nothing else of the others changes.
// Returns the ids of the tasks it stopped.
QStringList keepOneRunning(QList<TaskModel>& tasks, const QSet<QString>& pending, const QTimeZone& zone)
{
    QList<qsizetype> running;
    for (qsizetype i = 0; i < tasks.size(); ++i)
        if (tasks[i].isActive)
            running.append(i);
    if (running.size() < 2)
        return {};
    qsizetype keeper = -1;
    for (qsizetype i : running)
        if (pending.contains(tasks[i].id)) {
            keeper = i;
            break;
        }
    if (keeper < 0) {
        keeper = running.first();
        for (qsizetype i : running)
            if (compareInstants(tasks[i].updatedAt, tasks[keeper].updatedAt, zone) > 0)
                keeper = i;
    }
    QStringList stopped;
    for (qsizetype i : running)
        if (i != keeper) {
            tasks[i].isActive = false;
            stopped.append(tasks[i].id);
        }
    return stopped;
}

} // namespace

PullMerge::Result PullMerge::merge(const Input& in)
{
    Result result;
    const QSet<QString>& pending = in.pending;

    QList<TaskModel> liveServer;
    QSet<QString> live;
    QSet<QString> removed;
    liveServer.reserve(in.server.tasks.size());
    live.reserve(in.server.tasks.size());
    for (const TaskModel& t : in.server.tasks) {
        if (t.status == u"deleted") {
            removed.insert(t.id);
        } else {
            liveServer.append(t);
            live.insert(t.id);
        }
    }

    // A tombstone goes once the server has the task alive and nothing of ours about it is queued.
    result.deletedTaskIds = in.deletedTaskIds;
    for (const QString& id : std::as_const(live))
        if (!pending.contains(id))
            result.deletedTaskIds.remove(id);
    removed.unite(result.deletedTaskIds);

    if (!in.range) {
        // An open task changed recently that the whole answer lacks was deleted elsewhere.
        const StoredInstant cutoff(isoTimestampMs(in.nowMs - recentTaskWindowMs));
        for (const TaskModel& t : in.local.tasks)
            if (!pending.contains(t.id) && !live.contains(t.id) && t.status == u"open"
                && compareInstants(t.updatedAt, cutoff, in.zone) >= 0)
                removed.insert(t.id);
    }

    QSet<QString> tasksWithEntries = in.tasksWithStoredEntries;
    tasksWithEntries.reserve(in.local.tasks.size());
    for (const TimeEntry& e : in.local.timeEntries)
        tasksWithEntries.insert(e.taskId);

    QList<TaskModel>& tasks = result.merged.tasks;
    tasks.reserve(liveServer.size() + in.local.tasks.size());
    for (const TaskModel& t : std::as_const(liveServer))
        if (!pending.contains(t.id))
            tasks.append(t);
    for (const TaskModel& t : in.local.tasks) {
        bool keep;
        if (pending.contains(t.id))
            keep = true;
        else if (live.contains(t.id) || removed.contains(t.id))
            keep = false;
        else
            keep = in.range || tasksWithEntries.contains(t.id);
        if (keep)
            tasks.append(t);
    }
    QSet<QString> mergedTasks;
    mergedTasks.reserve(tasks.size());
    for (const TaskModel& t : std::as_const(tasks))
        mergedTasks.insert(t.id);

    // Which local records the pull speaks for: today's for a whole pull, the
    // range's days for a ranged one.
    const QString from = in.range ? in.range->from : dayKeyOf(in.nowMs, in.zone);
    const ViewedSpan window(from, in.range ? in.range->to : from, in.zone);
    result.merged.timeEntries = mergeTied(
        in.local.timeEntries, in.server.timeEntries, in, removed, mergedTasks, window,
        [](const TimeEntry& e) -> const QString& { return e.taskId; },
        [](const TimeEntry& e) -> const QString& { return e.startedAt; });
    result.merged.switchLogs = mergeTied(
        in.local.switchLogs, in.server.switchLogs, in, removed, mergedTasks, window,
        [](const SwitchLog& l) -> const QString& { return l.toTaskId; },
        [](const SwitchLog& l) -> const QString& { return l.switchedAt; });

    result.stoppedTaskIds = keepOneRunning(tasks, pending, in.zone);
    result.removedTaskIds = std::move(removed);

    for (const TagModel& t : in.server.tags)
        if (!pending.contains(t.id))
            result.merged.tags.append(t);
    for (const TagModel& t : in.local.tags)
        if (pending.contains(t.id))
            result.merged.tags.append(t);
    return result;
}
