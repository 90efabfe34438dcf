// A heavy user's history, made up the same way for every benchmark and comparison tool.
#pragma once

#include "store/Records.h"

#include <QList>
#include <QString>

struct History
{
    QList<TaskModel> tasks;
    QList<TimeEntry> entries;
    QList<SwitchLog> logs; // one per entry: the switch that began it
};

// `days` of work ending now: entries spread evenly, a few minutes each, every
// task in turn. The newest entry is still open and its task is the running one.
History makeHistory(int taskCount, int entryCount, int days = 365);

// Writes the history into `folder` as Pendro kept it before records became rows:
// one JSON array per collection in defaults.sqlite.
bool writePendroProfile(const QString& folder, const History& history);

// Writes the same history as a Timewarrior database (point TIMEWARRIORDB at
// `folder`): one interval per entry, tagged with its task's title.
bool writeTimewarriorDb(const QString& folder, const History& history);
