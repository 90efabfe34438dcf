#pragma once

#include "store/Records.h"

// One row of a task's activity log: a task of its continuation chain (tasks
// linked by previousTaskId), the day it was created, its time and its switches.
struct TaskLogEntry
{
    TaskModel task;
    QString date;           // day key of task.createdAt (its first ten characters when unreadable)
    qint64 totalMs = 0;     // over every loaded time entry
    qint64 switchCount = 0; // switch records to or from the task

    friend bool operator==(const TaskLogEntry&, const TaskLogEntry&) = default;
};
