/*
 * Turns the viewed day's entries and switch records into what a card shows, from its arguments
 * alone and with no state kept between calls. The list functions filter by task id, then sort by
 * instant; switchHistoryRows builds on dayEntries and joins an entry to the switch record with the
 * same instant. The duration functions share shownMs, so a row and a card's total treat negative
 * time alike.
 */
#include "ui/day/DayRows.h"

#include "store/DateUtils.h"
#include "store/TextLimits.h"

#include <algorithm>

namespace DayRows {

QList<TimeEntry> dayEntries(const QString& taskId, const QList<TimeEntry>& dateEntries, const QTimeZone& zone)
{
    QList<TimeEntry> mine;
    for (const TimeEntry& e : dateEntries)
        if (e.taskId == taskId)
            mine.append(e);
    // Sorting the texts themselves would misplace mixed offsets: 10:00+02:00 is 08:00 UTC and
    // belongs before 09:00Z.
    std::stable_sort(mine.begin(), mine.end(), [&zone](const TimeEntry& a, const TimeEntry& b) {
        return compareTimestamps(a.startedAt, b.startedAt, zone) < 0;
    });
    return mine;
}

QList<SwitchLog> daySwitches(const QString& taskId, const QList<SwitchLog>& dateSwitchLogs, const QTimeZone& zone)
{
    QList<SwitchLog> mine;
    for (const SwitchLog& s : dateSwitchLogs)
        if (s.fromTaskId == taskId || s.toTaskId == taskId)
            mine.append(s);
    std::stable_sort(mine.begin(), mine.end(), [&zone](const SwitchLog& a, const SwitchLog& b) {
        return compareTimestamps(a.switchedAt, b.switchedAt, zone) < 0;
    });
    return mine;
}

QList<SwitchRow> switchHistoryRows(const QString& taskId, const QList<TimeEntry>& dateEntries,
                                   const QList<SwitchLog>& dateSwitchLogs, const TasksById& tasksById,
                                   const QTimeZone& zone)
{
    // The record that opened an entry names the task and the entry's start instant.
    QList<SwitchLog> opening;
    for (const SwitchLog& s : dateSwitchLogs)
        if (s.toTaskId == taskId)
            opening.append(s);
    std::stable_sort(opening.begin(), opening.end(), [&zone](const SwitchLog& a, const SwitchLog& b) {
        return compareTimestamps(a.switchedAt, b.switchedAt, zone) < 0;
    });

    QList<SwitchRow> rows;
    const QList<TimeEntry> entries = dayEntries(taskId, dateEntries, zone);
    rows.reserve(entries.size());
    for (const TimeEntry& e : entries) {
        // The number is taken before the append, so the first row gets 0 + 1 = 1.
        SwitchRow row{e, int(rows.size()) + 1, std::nullopt, std::nullopt};
        // When several records share the instant, the first in store order is taken; two entries
        // that start at the same instant both get that record.
        const auto log = std::find_if(opening.cbegin(), opening.cend(), [&](const SwitchLog& s) {
            return compareTimestamps(s.switchedAt, e.startedAt, zone) == 0;
        });
        if (log != opening.cend()) {
            row.switchLog = *log;
            // The row can keep its switchLog and still have no fromTask: the record may name no
            // source task, or tasksById may not hold it.
            if (log->fromTaskId)
                if (const TaskModel* from = tasksById.find(*log->fromTaskId))
                    row.fromTask = *from;
        }
        rows.append(row);
    }
    return rows;
}

qint64 shownMs(const TimeEntry& entry, const QDateTime& now, const QTimeZone& zone)
{
    return std::max<qint64>(0, elapsedMs(entry, now, zone));
}

qint64 shownTotalMs(const QString& taskId, const QList<TimeEntry>& dateEntries, const QDateTime& now,
                    const QTimeZone& zone)
{
    qint64 total = 0;
    // Negative time is cut per entry, not on the sum: entries of 60000 ms and -5000 ms total
    // 60000, not 55000.
    for (const TimeEntry& e : dateEntries)
        if (e.taskId == taskId)
            total += shownMs(e, now, zone);
    return total;
}

QString clockTime(const QString& timestamp, const QTimeZone& zone)
{
    const auto instant = parseTimestamp(timestamp, zone);
    return instant ? formatTime(*instant, zone) : timestamp;
}

bool showsReason(const std::optional<SwitchLog>& log)
{
    return log && log->reason && !log->reason->isEmpty();
}

bool hasHistory(const TaskModel& task, const TasksById& tasksById)
{
    if (task.previousTaskId)
        return true;
    // The first task of a chain has no predecessor of its own, so it is recognised by another task
    // that names it; this scans the task list until one is found.
    return std::any_of(tasksById.begin(), tasksById.end(),
                       [&task](const TaskModel& t) { return t.previousTaskId == task.id; });
}

std::optional<QString> reasonToSave(const QString& typed)
{
    const QString reason = cleanTypedText(typed);
    if (reason.isEmpty())
        return std::nullopt;
    return reason;
}

QString deleteMessage(const QString& title)
{
    return QStringLiteral("Delete \"") + title + QStringLiteral("\"? This cannot be undone.");
}

QString switchCountText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" switch") : QStringLiteral(" switches"));
}

} // namespace DayRows
