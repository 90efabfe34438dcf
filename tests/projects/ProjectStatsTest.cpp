// The projects page's figures: week totals across a DST change, running entries,
// mixed timestamp notations, the last-used day, the counts and the order.
#include "ui/projects/ProjectStats.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone berlin("Europe/Berlin");

TagModel project(const QString& id, qint64 color = 0)
{
    return TagModel{id, QStringLiteral("Project ") + id, color, {}, {}};
}

TaskModel taskOf(const QString& id, const QString& tagId,
                 const QString& updatedAt = QStringLiteral("2024-01-01T00:00:00.000Z"), bool active = false,
                 const QString& status = QStringLiteral("open"))
{
    TaskModel t;
    t.id = id;
    t.title = id;
    t.status = status;
    t.isActive = active;
    t.updatedAt = updatedAt;
    if (!tagId.isEmpty())
        t.tagId = tagId;
    return t;
}

TimeEntry entryOf(const QString& taskId, const QString& start, std::optional<QString> end = std::nullopt,
                  std::optional<qint64> ms = std::nullopt)
{
    static int n = 0;
    return TimeEntry{QStringLiteral("e%1").arg(++n), taskId, start, std::move(end), ms, start};
}

QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// One project and one task per case, so each row shows what one entry adds.
struct WeekCase
{
    const char* name;
    TimeEntry entry;
    qint64 weekMs;
};

qint64 weekOf(const TimeEntry& e, const QDateTime& now, const QTimeZone& zone)
{
    const auto rows = ProjectStats::rows({project("P")}, {taskOf(e.taskId, "P")}, {e}, now, zone);
    return rows.value(0).weekMs;
}

// Sunday 31 March 2024 in Berlin: the clocks go from 02:00 to 03:00; the week is
// Monday the 25th to that Sunday, its bounds midnight local time.
TEST(ProjectStats, WeekTotalsAcrossTheSpringDstChange)
{
    const QDateTime now = at("2024-03-31T18:00:00Z"); // 20:00 local, summer time
    const WeekCase cases[] = {
        {"closed with a duration", entryOf("T", "2024-03-27T09:00:00.000Z", "2024-03-27T10:00:00.000Z", 3'600'000),
         3'600'000},
        {"a duration wins over the timestamps",
         entryOf("T", "2024-03-27T09:00:00.000Z", "2024-03-27T10:00:00.000Z", 60'000), 60'000},
        {"closed without a duration", entryOf("T", "2024-03-31T01:30:00+01:00", "2024-03-31T03:30:00+02:00"),
         3'600'000},
        {"Monday 00:10 local, still Sunday in UTC",
         entryOf("T", "2024-03-24T23:10:00.000Z", "2024-03-24T23:40:00.000Z"), 1'800'000},
        {"Sunday 23:50 local before the week", entryOf("T", "2024-03-24T22:50:00.000Z", "2024-03-24T23:40:00.000Z"), 0},
        {"Sunday 23:30 local at the week's end", entryOf("T", "2024-03-31T21:30:00.000Z", "2024-03-31T21:40:00.000Z"),
         600'000},
        {"Monday after the week", entryOf("T", "2024-03-31T22:10:00.000Z", "2024-03-31T22:40:00.000Z"), 0},
        {"running since two hours", entryOf("T", "2024-03-31T16:00:00.000Z"), 7'200'000},
        {"running, its start ahead of the clock", entryOf("T", "2024-03-31T18:05:00.000Z"), 0},
        {"ending before it starts", entryOf("T", "2024-03-27T10:00:00.000Z", "2024-03-27T09:00:00.000Z"), 0},
        {"a negative duration", entryOf("T", "2024-03-27T10:00:00.000Z", "2024-03-27T09:00:00.000Z", -5000), 0},
        {"no fraction, offset end", entryOf("T", "2024-03-27T10:00:00Z", "2024-03-27T12:30:00.000+01:00"), 5'400'000},
        {"local form without zone", entryOf("T", "2024-03-28T09:00:00.000", "2024-03-28T09:30:00.000"), 1'800'000},
        {"an unreadable start, running", entryOf("T", "2024-03-28 nonsense"), 0},
        {"an unreadable end: measured to now", entryOf("T", "2024-03-31T17:00:00.000Z", "later"), 3'600'000},
    };
    for (const WeekCase& c : cases)
        EXPECT_EQ(weekOf(c.entry, now, berlin), c.weekMs) << c.name;
}

// The autumn change: Monday 28 October 2024 begins at 23:00 UTC on the 27th.
TEST(ProjectStats, TheWeekStartsAtLocalMidnightAfterTheAutumnDstChange)
{
    const QDateTime now = at("2024-10-27T23:30:00Z"); // Monday 00:30 local, winter time
    EXPECT_EQ(weekOf(entryOf("T", "2024-10-27T23:10:00.000Z", "2024-10-27T23:20:00.000Z"), now, berlin), 600'000);
    EXPECT_EQ(weekOf(entryOf("T", "2024-10-27T22:50:00.000Z", "2024-10-27T22:55:00.000Z"), now, berlin), 0);
}

// "Last used" is the latest start by instant (text only when one side does not
// parse), told as Today, Yesterday or the day; a running task says "Active now".
TEST(ProjectStats, LastUsedOrdersByInstant)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now = at("2024-03-20T12:00:00Z");
    const auto lastOf = [&](const QList<TimeEntry>& entries, bool active = false) {
        return ProjectStats::rows({project("P")}, {taskOf("T", "P", "2024-01-01T00:00:00.000Z", active)}, entries, now,
                                  utc)
            .value(0)
            .lastEntry;
    };
    EXPECT_EQ(lastOf({}), u"No entries in the last 30 days");
    EXPECT_EQ(lastOf({}, true), u"Active now");
    EXPECT_EQ(lastOf({entryOf("T", "2024-03-20T01:00:00.000Z")}), u"Today");
    EXPECT_EQ(lastOf({entryOf("T", "2024-03-19T23:59:00Z"), entryOf("T", "2024-01-02T10:00:00.000Z")}), u"Yesterday");
    EXPECT_EQ(lastOf({entryOf("T", "2024-03-05T10:00:00.000Z")}), u"Last: Mar 5");
    // By text "…-05T23" sorts after "…-05T22", but 22:00 at -05:00 is 03:00 on the 6th.
    EXPECT_EQ(lastOf({entryOf("T", "2024-03-05T23:00:00.000Z"), entryOf("T", "2024-03-05T22:00:00-05:00")}),
              u"Last: Mar 6");
    // An unreadable start is placed by its text.
    EXPECT_EQ(lastOf({entryOf("T", "2024-03-05T10:00:00.000Z"), entryOf("T", "2024-03-07 sometime")}), u"Last: Mar 7");
    EXPECT_EQ(lastOf({entryOf("T", "2024-13-45 bad")}), u"Last: 2024-13-45");
}

TEST(ProjectStats, CountsOrderAndSummary)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now = at("2024-05-02T12:00:00Z"); // a Thursday
    const QList<TagModel> tags{project("A"), project("B"), project("C"), project("D")};
    const QList<TaskModel> tasks{
        taskOf("a1", "A", "2024-04-22T08:00:00.000Z", false, "done"), // done 10 days ago: counts
        taskOf("a2", "A", "2024-03-20T08:00:00.000Z", false, "done"), // 40 days ago, no entry: not
        taskOf("a3", "A", "2024-03-20T08:00:00.000Z"),                // old, but an entry in the window
        taskOf("b1", "B", "2024-05-02T08:00:00.000Z", true),
        taskOf("c1", "C"),
        taskOf("u1", ""),
        taskOf("u2", "", "2024-05-01T00:00:00.000Z", false, "done"),
        taskOf("gone", "Z"), // names a project that no longer exists
    };
    const QList<TimeEntry> entries{
        entryOf("a3", "2024-04-03T09:00:00.000Z", "2024-04-03T10:00:00.000Z", 3'600'000), // the window's first day
        entryOf("b1", "2024-05-02T11:00:00.000Z"),                                        // running: 1 h
        entryOf("c1", "2024-04-29T09:00:00.000Z", "2024-04-29T11:00:00.000Z", 7'200'000), // Monday: 2 h
        entryOf("c1", "2024-06-01T09:00:00.000Z", "2024-06-01T09:01:00.000Z",
                60'000), // after today: recent, not this week
    };
    const auto rows = ProjectStats::rows(tags, tasks, entries, now, utc);
    QStringList order;
    for (const auto& r : rows)
        order << r.id;
    EXPECT_EQ(order, (QStringList{"C", "B", "A", "D"})); // most time first, ties in store order
    EXPECT_EQ(rows[0].weekMs, 7'200'000);
    EXPECT_EQ(rows[1].weekMs, 3'600'000);
    EXPECT_EQ(rows[2].taskCount, 2);
    EXPECT_EQ(rows[2].weekMs, 0);
    EXPECT_EQ(rows[1].activeCount, 1);
    EXPECT_EQ(rows[1].lastEntry, u"Active now");
    EXPECT_EQ(rows[3].lastEntry, u"No entries in the last 30 days");
    EXPECT_EQ(ProjectStats::summaryText(tags.size(), rows), QStringLiteral("4 PROJECTS \u00B7 1 ACTIVE"));
    EXPECT_EQ(ProjectStats::summaryText(1, {}), QStringLiteral("1 PROJECT \u00B7 0 ACTIVE"));
    EXPECT_EQ(ProjectStats::summaryText(0, {}), QStringLiteral("0 PROJECTS \u00B7 0 ACTIVE"));

    const auto untagged = ProjectStats::untaggedTasks(tasks);
    ASSERT_EQ(untagged.size(), 1);
    EXPECT_EQ(untagged[0].id, u"u1");
}

TEST(ProjectStats, Initials)
{
    const std::pair<QString, QString> cases[] = {
        {"design system", "DS"},
        {"Website", "WE"},
        {"   ", ""},
        {"  x ", "X"},
        {"line\nbreak", "LB"},
        {QStringLiteral("e\u0301cole normale"), QStringLiteral("E\u0301N")},
        {QStringLiteral("\U0001F680 launch"), QStringLiteral("\U0001F680L")},
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(ProjectStats::initials(name), initials) << name.toStdString();
}

} // namespace
