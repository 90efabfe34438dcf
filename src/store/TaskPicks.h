#pragma once

#include "store/Records.h"

#include <QList>
#include <QTimeZone>

#include <optional>

// Which task the task shortcuts act on. `updatedAt` is compared by the instant it
// names, whatever its notation (with or without fractional seconds, "Z" or an
// offset); a value that does not parse counts as the oldest. Ties keep the task
// that comes first in store order.

// True when `a` was updated strictly later than `b` (the recency orders of the
// task lists and menus): by instant, an unparseable value being the oldest.
bool updatedLater(const TaskModel& a, const TaskModel& b, const QTimeZone& zone);

// The open task that does not run and was updated last, from all tasks in store order.
std::optional<TaskModel> lastPausedOpenTask(const QList<TaskModel>& tasks, const QTimeZone& zone);

// The open task after the running one in the shown list (wrapping round); the first
// open one when none runs; none when the running one is the only open task; and
// lastPausedOpenTask of all tasks when the shown list has no open task.
std::optional<TaskModel> nextOpenTask(const QList<TaskModel>& shown, const QList<TaskModel>& tasks,
                                      const QTimeZone& zone);
