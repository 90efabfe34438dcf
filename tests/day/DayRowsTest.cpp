/*
 * Checks the rules behind a day's view as tables of cases: which switch record opened which entry,
 * how long an entry lasted, which texts appear, and where a day starts and ends. Small helpers
 * build entries and records from ISO text, so a case can write one instant in several notations
 * and expect the same answer. Where time matters, the zone and the current instant are passed in,
 * which keeps those results independent of the machine's clock and zone. A trace names the failing
 * case in the larger tables.
 */
#include "ui/day/DayRows.h"
#include "store/SyncedStoreFixture.h"
#include "ui/day/DayBoundary.h"
#include "ui/day/EmptyDayHint.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone utc = QTimeZone::utc();

// Running entry: it has neither an end nor a stored duration, so its length depends on the now a
// test passes in.
TimeEntry openEntry(const QString& id, const QString& taskId, const QString& start)
{
    return TimeEntry{id, taskId, start, std::nullopt, std::nullopt, start};
}

// Without ms the duration has to come from start and end; with it, a case can store a value that
// contradicts them.
TimeEntry doneEntry(const QString& id, const QString& taskId, const QString& start, const QString& end,
                    std::optional<qint64> ms = std::nullopt)
{
    return TimeEntry{id, taskId, start, end, ms, start};
}

// An empty from stands for a fresh start, and an empty reason for a switch nobody explained.
SwitchLog record(const QString& id, std::optional<QString> from, const QString& to, const QString& at,
                 std::optional<QString> reason = std::nullopt)
{
    return SwitchLog{id, from, to, at, reason, QStringLiteral("manual")};
}

// Row rules: which switch record opened which entry, and which task it came from.
TEST(DayRowsTest, SwitchHistoryRowsPairEntriesWithTheRecordsThatOpenedThem)
{
    // Only A and B can be looked up, so a record that names "gone" finds no task to show.
    const QList<TaskModel> tasks{task("A"), task("B")};
    const TasksById byId(tasks);
    struct Case
    {
        const char* name;
        QList<TimeEntry> entries;
        QList<SwitchLog> logs;
        QStringList expected; // "entry number log from" per row
    };
    // The records of the third case are listed newest first, so pairing by position would fail.
    // There 12:30+02:00 is 10:30Z, the instant of s2, and the second row becomes "e2 2 s2 B".
    const QList<Case> cases{
        {"a fresh start has a record but no from task",
         {doneEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z")},
         {record("s1", std::nullopt, "A", "2024-05-02T08:00:00.000Z")},
         {"e1 1 s1 -"}},
        {"a from task no longer in the store keeps the record",
         {doneEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z")},
         {record("s1", QStringLiteral("gone"), "A", "2024-05-02T08:00:00.000Z")},
         {"e1 1 s1 -"}},
        {"the same instant in other notations still matches",
         {doneEntry("e1", "A", "2024-05-02T08:00:00Z", "2024-05-02T09:00:00Z"),
          openEntry("e2", "A", "2024-05-02T12:30:00+02:00")},
         {record("s2", QStringLiteral("B"), "A", "2024-05-02T10:30:00.000Z"),
          record("s1", QStringLiteral("B"), "A", "2024-05-02T08:00:00.000Z")},
         {"e1 1 s1 B", "e2 2 s2 B"}},
        {"rows follow the instants, not the text",
         // 09:30+02:00 is 07:30Z: it comes first although its text sorts last.
         {doneEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T08:10:00.000Z"),
          doneEntry("e2", "A", "2024-05-02T09:30:00+02:00", "2024-05-02T09:40:00+02:00")},
         {},
         {"e2 1 - -", "e1 2 - -"}},
        {"a record away from the task opens nothing on its card",
         {doneEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z")},
         {record("s1", QStringLiteral("A"), "B", "2024-05-02T08:00:00.000Z")},
         {"e1 1 - -"}},
        {"another instant does not match",
         {doneEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z")},
         {record("s1", QStringLiteral("B"), "A", "2024-05-02T08:00:00.500Z")},
         {"e1 1 - -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        // Each row is flattened to one string, with a dash for a missing record or from task.
        // Numbers start at 1 and follow the sorted order, not the order of the input.
        for (const auto& r : DayRows::switchHistoryRows("A", c.entries, c.logs, byId, utc))
            got << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.entry.id)
                       .arg(r.number)
                       .arg(r.switchLog ? r.switchLog->id : QStringLiteral("-"))
                       .arg(r.fromTask ? r.fromTask->id : QStringLiteral("-"));
        // Comparing whole lists also catches a missing, extra or misplaced row.
        EXPECT_EQ(got, c.expected);
    }
}

// A length that would come out below zero, or cannot be worked out, is shown as zero, both alone
// and within a total.
TEST(DayRowsTest, ShownDurationsAreNeverNegative)
{
    const QDateTime now = QDateTime::fromString("2024-05-02T12:00:00Z", Qt::ISODate);
    struct Case
    {
        const char* name;
        TimeEntry entry;
        qint64 ms;
    };
    // The stored -5000 must win over timestamps an hour apart and then be raised to 0; working
    // from the timestamps would give 3600000. The running entry gives 12:00:00 less 11:59:00,
    // which is 60000.
    const QList<Case> cases{
        {"closed", doneEntry("e", "A", "2024-05-02T08:00:00Z", "2024-05-02T08:01:05Z"), 65000},
        {"end before start", doneEntry("e", "A", "2024-05-02T09:00:00Z", "2024-05-02T08:00:00Z"), 0},
        {"negative stored duration", doneEntry("e", "A", "2024-05-02T08:00:00Z", "2024-05-02T09:00:00Z", -5000), 0},
        {"running", openEntry("e", "A", "2024-05-02T11:59:00Z"), 60000},
        {"running from the future", openEntry("e", "A", "2024-05-02T12:30:00Z"), 0},
        {"unreadable start", openEntry("e", "A", "yesterday"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DayRows::shownMs(c.entry, now, utc), c.ms);
    }
    QList<TimeEntry> all;
    for (const Case& c : cases)
        all << c.entry;
    // Only two cases add anything: 65000 + 60000 = 125000. Each entry is raised to zero before
    // summing, or the one that ends an hour before its start would drag the total down. The
    // entries share one id and must still all be counted.
    EXPECT_EQ(DayRows::shownTotalMs("A", all, now, utc), 125000);
}

TEST(DayRowsTest, RowTextsAndReasonRules)
{
    EXPECT_EQ(DayRows::clockTime("2024-05-02T13:05:00Z", utc), "1:05 PM");
    // Text that cannot be read as a time comes back unchanged instead of turning into an empty
    // label.
    EXPECT_EQ(DayRows::clockTime("not a time", utc), "not a time");
    EXPECT_FALSE(DayRows::showsReason(std::nullopt));
    EXPECT_FALSE(DayRows::showsReason(record("s", {}, "A", "x")));
    EXPECT_FALSE(DayRows::showsReason(record("s", {}, "A", "x", QString(""))));
    // Only an empty reason is hidden. Blanks count as text here, because trimming belongs to
    // saving, not to showing.
    EXPECT_TRUE(DayRows::showsReason(record("s", {}, "A", "x", QStringLiteral("   "))));
    // Quotes inside the title are kept as they are, without escaping.
    EXPECT_EQ(DayRows::deleteMessage("Say \"hi\""), "Delete \"Say \"hi\"\"? This cannot be undone.");
    EXPECT_EQ(DayRows::switchCountText(0), "0 switches");
    // One is the only singular of the three; zero takes the plural.
    EXPECT_EQ(DayRows::switchCountText(1), "1 switch");
    EXPECT_EQ(DayRows::switchCountText(3), "3 switches");

    // The editor saves the text by the rule of every typed line, nothing when it is
    // blank, and a long reason cut at 500 units.
    EXPECT_EQ(DayRows::reasonToSave("  call came in \n"), std::optional(QStringLiteral("call came in")));
    EXPECT_EQ(DayRows::reasonToSave(" \t\n "), std::nullopt);
    EXPECT_EQ(DayRows::reasonToSave(""), std::nullopt);
    EXPECT_EQ(DayRows::reasonToSave(QString(5000, u'r')), std::optional(QString(500, u'r')));
}

// The day-boundary labels, across midnight and the change of daylight saving time.
TEST(DayRowsTest, BoundaryLabelsChooseByInstantAcrossMidnightAndDst)
{
    using DayBoundaryRules::Edge;
    struct Case
    {
        const char* zone;
        QList<TimeEntry> entries;
        // Labels are wall time at the offset in force at the chosen instant, with fractions of a
        // second dropped. In Berlin 22:00Z still has +01:00 and reads 11:00:00 PM, while
        // 01:30:00.500Z already has +02:00 and reads 3:30:00 AM.
        QString started;
        QString ended;
    };
    const QList<Case> cases{
        // Berlin springs forward at 01:00Z on 31 March 2024. 23:00+01:00 (22:00Z) is
        // the earliest start though its text sorts after 22:30Z; 03:20+02:00 (01:20Z)
        // ends before 01:30:00.500Z though its text sorts after it.
        {"Europe/Berlin",
         {doneEntry("a", "A", "2024-03-30T22:30:00Z", "2024-03-31T01:30:00.500Z"),
          doneEntry("b", "A", "2024-03-30T23:00:00+01:00", "2024-03-31T03:20:00+02:00")},
         "11:00:00 PM",
         "3:30:00 AM"},
        // Santiago falls back at 03:00Z on 7 April 2024 (-03 to -04): 23:50-04:00 on
        // the 6th is 03:50Z, after 03:40Z.
        {"America/Santiago",
         {doneEntry("a", "A", "2024-04-07T01:00:00.250Z", "2024-04-07T03:40:00Z"),
          doneEntry("b", "A", "2024-04-07T01:00:00Z", "2024-04-06T23:50:00-04:00")},
         "10:00:00 PM",
         "11:50:00 PM"},
    };
    // Every entry in the table is closed, so this much later instant must not show up in either
    // label.
    const QDateTime now = QDateTime::fromString("2024-05-02T12:00:00Z", Qt::ISODate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const QTimeZone zone(c.zone);
        // Without data for the zone the test stops here, as the labels would mean nothing.
        ASSERT_TRUE(zone.isValid());
        EXPECT_EQ(DayBoundaryRules::boundaryTime(now, Edge::Started, c.entries, zone), c.started);
        EXPECT_EQ(DayBoundaryRules::boundaryTime(now, Edge::Ended, c.entries, zone), c.ended);
    }
    // An open entry: the end is now.
    const QList<TimeEntry> open{openEntry("a", "A", "2024-05-02T08:00:00Z")};
    EXPECT_EQ(DayBoundaryRules::boundaryTime(now, Edge::Ended, open, utc), "12:00:00 PM");
    EXPECT_EQ(DayBoundaryRules::boundaryTime(now, Edge::Started, open, utc), "8:00:00 AM");
}

TEST(DayRowsTest, EmptyDayHintTexts)
{
    // The face for today needs the first flag set and the second clear.
    EXPECT_TRUE(EmptyDayHint::showsTodayFace(true, false));
    EXPECT_FALSE(EmptyDayHint::showsTodayFace(true, true)); // today inside a range
    EXPECT_FALSE(EmptyDayHint::showsTodayFace(false, false));
    struct Case
    {
        std::optional<qint64> stored;
        QStringList keys;
    };
    // Bits 18 and 20 yield Ctrl and Super. Bit 3 alone yields no key, so the default three appear,
    // as when nothing is stored. A -1 has every bit set, 18 and 20 included, yet must also give
    // the default, so a negative value cannot simply be tested bit by bit.
    const QList<Case> cases{
        {std::nullopt, {"Ctrl", "Alt", "Shift"}},
        {(1 << 18) | (1 << 20), {"Ctrl", "Super"}},
        {1 << 3, {"Ctrl", "Alt", "Shift"}},
        {-1, {"Ctrl", "Alt", "Shift"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmptyDayHint::hotkeyKeys(c.stored), c.keys);
    EXPECT_EQ(EmptyDayHint::examples(),
              QStringList({"“Start the quarterly report”", "“Switch to code review”", "“Done with the standup”"}));
    EXPECT_EQ(EmptyDayHint::typeHint(), "Or type above, or press Ctrl+K");
    EXPECT_EQ(EmptyDayHint::noTimeText(), "No time tracked on this day");
}

} // namespace
