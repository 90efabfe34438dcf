// Read-only totals: a task's activity log along the continuation chain, and the
// successor index that log walks forwards.

#include "store/AppStore.h"

#include "platform/Clock.h"
#include "store/DateUtils.h"

QHash<QString, QString> AppStore::successorMap() const
{
    // A later continuation of the same task replaces an earlier one.
    QHash<QString, QString> next;
    for (const TaskModel& t : m_tasks)
        if (t.previousTaskId)
            next.insert(*t.previousTaskId, t.id);
    return next;
}

QList<TaskLogEntry> AppStore::activityLog(const QString& taskId)
{
    // A chain's records lie anywhere in the history.
    if (!wholeHistoryInMemory()) {
        readWholeHistoryLater();
        if (!wholeHistoryInMemory())
            return {};
    }
    const QHash<QString, QString> next = successorMap();
    QSet<QString> visited; // a cycle of previousTaskId links ends the walk
    QList<TaskModel> chain;

    for (std::optional<QString> id = taskId; id && !visited.contains(*id);) {
        const TaskModel* found = m_tasksById.find(*id);
        if (!found)
            break;
        visited.insert(*id);
        chain.prepend(*found);
        id = found->previousTaskId;
    }
    for (auto it = next.constFind(taskId); it != next.cend() && !visited.contains(*it); it = next.constFind(*it)) {
        const TaskModel* found = m_tasksById.find(*it);
        if (!found)
            break;
        visited.insert(*it);
        chain.append(*found);
    }

    const QTimeZone zone = m_deps.clock->timeZone();
    QList<TaskLogEntry> rows;
    rows.reserve(chain.size());
    for (const TaskModel& task : std::as_const(chain)) {
        TaskLogEntry row;
        row.task = task;
        row.date = dayKeyOfTimestamp(task.createdAt, zone);
        for (const TimeEntry& e : std::as_const(m_timeEntries))
            if (e.taskId == task.id)
                row.totalMs += elapsedMs(e, m_deps.clock->now(), zone);
        for (const SwitchLog& l : std::as_const(m_switchLogs))
            if (l.toTaskId == task.id || (l.fromTaskId && *l.fromTaskId == task.id))
                ++row.switchCount;
        rows.append(row);
    }
    return rows;
}
