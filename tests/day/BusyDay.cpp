/*
 * Builds one fixed data set, so each call gives the same records. Tasks come first, then a single
 * pass over thirty switches writes a time entry and a switch log together, sharing task and start
 * time, and the running task is read back from the last entry. The tasks of the day before are
 * appended after that and get entries but no logs.
 */
#include "BusyDay.h"

#include <QDateTime>
#include <QTimeZone>

BusyDay BusyDay::make()
{
    BusyDay d;
    d.tags = {TagModel{"P1", "Client work", 2, QStringLiteral("2024-04-01T08:00:00.000Z"),
                       QStringLiteral("2024-04-01T08:00:00.000Z")},
              TagModel{"P2", "Internal", 6, QStringLiteral("2024-04-01T08:00:00.000Z"),
                       QStringLiteral("2024-04-01T08:00:00.000Z")}};
    const QStringList titles{"Quarterly report",
                             "Code review: sync outbox",
                             "Standup",
                             "Design the calendar popover",
                             "Email triage",
                             "Interview prep",
                             "Fix flaky test in the stream parser",
                             "Plan next sprint"};
    // Minutes count from 06:00 UTC on 2 May 2024, so at(11) is 06:11.
    const auto at = [](int minutes) {
        return QDateTime(QDate(2024, 5, 2), QTime(6, 0), QTimeZone::utc())
            .addSecs(minutes * 60)
            .toString(Qt::ISODateWithMs);
    };
    for (int i = 0; i < 8; ++i) {
        TaskModel t;
        t.id = QStringLiteral("T%1").arg(i + 1);
        t.title = titles.at(i);
        t.status = QStringLiteral("open");
        t.createdAt = at(0);
        t.updatedAt = at(i);
        t.colorIndex = i;
        // Indexes 2 and 5 stay without a tag, so T3 and T6 belong to no project.
        if (i % 3 != 2)
            t.tagId = i % 2 ? QStringLiteral("P2") : QStringLiteral("P1");
        d.tasks << t;
    }
    // Index 3 is T4.
    d.tasks[3].previousTaskId = QStringLiteral("T2"); // a chain of linked tasks
    const QStringList reasons{"Call came in", "Blocked on review", "", "Lunch", "Urgent bug report"};
    QString previous;
    for (int k = 0; k < 30; ++k) {
        // 5 and 8 share no factor, so each run of eight switches visits all eight tasks: T1, T6,
        // T3, T8, T5, T2, T7, T4.
        const QString taskId = QStringLiteral("T%1").arg((k * 5) % 8 + 1);
        const QString start = at(k * 11);
        // The last entry stays open, with neither end nor duration; the others last ten minutes,
        // leaving a one-minute gap.
        const bool last = k == 29;
        TimeEntry e{QStringLiteral("E%1").arg(k + 1),
                    taskId,
                    start,
                    last ? std::nullopt : std::optional(at(k * 11 + 10)),
                    last ? std::nullopt : std::optional<qint64>(600000),
                    start};
        d.entries << e;
        // The first log has no task to come from. Every third log takes a reason, so k = 27 gives
        // index 9 % 5 = 4.
        SwitchLog s{QStringLiteral("S%1").arg(k + 1),
                    previous.isEmpty() ? std::nullopt : std::optional(previous),
                    taskId,
                    start,
                    k % 3 == 0 ? std::optional(reasons.at(k / 3 % reasons.size())) : std::nullopt,
                    QStringLiteral("manual")};
        d.logs << s;
        previous = taskId;
    }
    // Must run before the older entries are appended, while the last entry is still the open one,
    // here T2's.
    for (TaskModel& t : d.tasks)
        t.isActive = t.id == d.entries.last().taskId;
    for (int i = 0; i < 2; ++i) {
        TaskModel t;
        t.id = QStringLiteral("Y%1").arg(i + 1);
        t.title = QStringLiteral("Yesterday's task %1").arg(i + 1);
        t.status = QStringLiteral("done");
        t.createdAt = t.updatedAt = QStringLiteral("2024-05-01T09:00:00.000Z");
        d.tasks << t;
        // Half an hour each, from 10:00 and 11:00.
        d.entries << TimeEntry{QStringLiteral("YE%1").arg(i + 1),
                               t.id,
                               QStringLiteral("2024-05-01T1%1:00:00.000Z").arg(i),
                               QStringLiteral("2024-05-01T1%1:30:00.000Z").arg(i),
                               1800000,
                               t.createdAt.text()};
    }
    return d;
}
