#pragma once

#include "store/Records.h"

#include <QList>

// A made-up busy day, 2 May 2024 (UTC): eight tasks, thirty switches between them
// with reasons on some, two projects; and two tasks of the day before.
struct BusyDay
{
    QList<TaskModel> tasks;
    QList<TimeEntry> entries;
    QList<SwitchLog> logs;
    QList<TagModel> tags;

    static BusyDay make();
};
