#pragma once

#include "store/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

// The figures of the projects page, computed from the store's records and one
// reading of the clock: pure, no cache, recomputed whenever the page redraws.
namespace ProjectStats {

// The recent window: today and the 29 days before it.
inline constexpr int windowDays = 30;

struct Row
{
    QString id;
    QString name;
    qint64 colorIndex = 0;
    qint64 weekMs = 0;   // this Monday-to-Sunday week
    int taskCount = 0;   // tasks touched in the window
    int activeCount = 0; // tasks running now
    QString lastEntry;   // "Active now", "Today", "Yesterday", "Last: Mar 5" or the no-entries text

    friend bool operator==(const Row&, const Row&) = default;
};

// One row per project, the ones with most time this week first (ties keep the
// projects' order). `entries` must hold every entry that starts in the window and,
// for each task, its latest entry (the whole history will do).
QList<Row> rows(const QList<TagModel>& tags, const QList<TaskModel>& tasks, const QList<TimeEntry>& entries,
                const QDateTime& now, const QTimeZone& zone);

// Open tasks without a project, in store order.
QList<TaskModel> untaggedTasks(const QList<TaskModel>& tasks);

// "3 PROJECTS · 1 ACTIVE".
QString summaryText(qsizetype projectCount, const QList<Row>& rows);

// The badge: the first letters of the first two words, else the first two characters.
QString initials(const QString& name);

// What an entry adds to a week: never negative, and nothing for time not yet
// begun (an end before the start, a start ahead of the clock).
qint64 countedMs(const TimeEntry& entry, qint64 nowMs, const QTimeZone& zone);

} // namespace ProjectStats
