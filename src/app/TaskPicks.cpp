/*
 * Chooses the open task to offer next, scanning the given lists in order and returning copies, so
 * a pick stays valid after the lists are gone.
 */
#include "TaskPicks.h"

#include "store/DateUtils.h"

namespace {

bool isOpen(const TaskModel& task)
{
    return task.status == u"open";
}

} // namespace

std::optional<TaskModel> lastPausedOpenTask(const QList<TaskModel>& tasks, const QTimeZone& zone)
{
    const TaskModel* best = nullptr;
    std::optional<qint64> bestAt;
    for (const TaskModel& task : tasks) {
        if (!isOpen(task) || task.isActive)
            continue;
        // An unreadable time gives no instant: such a task is taken while nothing else has been
        // found, and the first readable one replaces it.
        const std::optional<qint64> at = parseTimestampMs(task.updatedAt, zone);
        // Strictly later only, so the first of equal instants stays.
        if (!best || (at && (!bestAt || *at > *bestAt))) {
            best = &task;
            bestAt = at;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<TaskModel> nextOpenTask(const QList<TaskModel>& shown, const QList<TaskModel>& tasks,
                                      const QTimeZone& zone)
{
    QList<const TaskModel*> open;
    for (const TaskModel& task : shown) {
        if (isOpen(task))
            open.append(&task);
    }
    if (open.isEmpty())
        return lastPausedOpenTask(tasks, zone);
    for (qsizetype i = 0; i < open.size(); ++i) {
        if (!open[i]->isActive)
            continue;
        if (open.size() == 1)
            return std::nullopt;
        // Wraps past the end: with three open tasks and the last active, (2 + 1) % 3 = 0 picks the
        // first.
        return *open[(i + 1) % open.size()];
    }
    return *open.first();
}
