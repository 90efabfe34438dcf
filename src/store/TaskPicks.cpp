/*
 * Picks one task out of the caller's lists and hands back a copy, or nothing. Both picks consider
 * open tasks alone: nextOpenTask works on positions in the shown list and falls back to
 * lastPausedOpenTask over the full list when nothing shown is open. The lists are read through
 * pointers, so they must stay unchanged during the call.
 */
#include "store/TaskPicks.h"

#include "store/DateUtils.h"

namespace {

bool isOpen(const TaskModel& task)
{
    return task.status == u"open";
}

} // namespace

bool updatedLater(const TaskModel& a, const TaskModel& b, const QTimeZone& zone)
{
    const std::optional<qint64> at = a.updatedAt.msecs(zone);
    const std::optional<qint64> other = b.updatedAt.msecs(zone);
    return at && (!other || *at > *other);
}

std::optional<TaskModel> lastPausedOpenTask(const QList<TaskModel>& tasks, const QTimeZone& zone)
{
    const TaskModel* best = nullptr;
    for (const TaskModel& task : tasks) {
        if (!isOpen(task) || task.isActive)
            continue;
        // Strictly later only, so the first of equal instants stays.
        if (!best || updatedLater(task, *best, zone))
            best = &task;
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
        // With three open tasks and the third running, (2 + 1) % 3 is 0: the first follows.
        return *open[(i + 1) % open.size()];
    }
    return *open.first();
}
