#pragma once

#include "store/Records.h"
#include "store/TasksById.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTimeZone>

#include <optional>

// The pure rules of the day view's cards: which entries and switch records a card
// shows, how the switch-history rows pair them, and the texts of a row. Every
// timestamp comparison goes by the instant it names (text only when one side does
// not parse), so mixed notations ("…:00Z", "…:00.500Z", "+02:00") agree.
namespace DayRows {

// One switch-history row: an entry of the task, its place (1-based), the switch
// record that opened it and the task that record switched away from.
struct SwitchRow
{
    TimeEntry entry;
    int number = 0;
    std::optional<SwitchLog> switchLog;
    std::optional<TaskModel> fromTask;

    friend bool operator==(const SwitchRow&, const SwitchRow&) = default;
};

// The task's entries among `dateEntries`, oldest start first (ties keep store order).
QList<TimeEntry> dayEntries(const QString& taskId, const QList<TimeEntry>& dateEntries, const QTimeZone& zone);

// Switch records from or to the task, oldest first (ties keep store order).
QList<SwitchLog> daySwitches(const QString& taskId, const QList<SwitchLog>& dateSwitchLogs, const QTimeZone& zone);

QList<SwitchRow> switchHistoryRows(const QString& taskId, const QList<TimeEntry>& dateEntries,
                                   const QList<SwitchLog>& dateSwitchLogs, const TasksById& tasksById,
                                   const QTimeZone& zone);

// What a duration shows: never below zero, even for an entry that ends before it
// starts or carries a negative stored duration.
qint64 shownMs(const TimeEntry& entry, const QDateTime& now, const QTimeZone& zone);
// The task's shown total over the viewed entries.
qint64 shownTotalMs(const QString& taskId, const QList<TimeEntry>& dateEntries, const QDateTime& now,
                    const QTimeZone& zone);

// "9:05 AM" in the zone, or the text unchanged when it does not parse.
QString clockTime(const QString& timestamp, const QTimeZone& zone);

// A reason is shown when it is present and not the empty text (spaces count).
bool showsReason(const std::optional<SwitchLog>& log);

// Whether the task belongs to a chain of linked tasks.
bool hasHistory(const TaskModel& task, const TasksById& tasksById);

// The text the reason editor saves, held to the rule of every typed line
// (`cleanTypedText`); none when nothing is left.
std::optional<QString> reasonToSave(const QString& typed);

// "Delete "<title>"? This cannot be undone."
QString deleteMessage(const QString& title);

// "3 switches", "1 switch".
QString switchCountText(qint64 count);

} // namespace DayRows
