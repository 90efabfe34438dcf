/*
 * Checks the calendar behind a date picker: the cells of a month, stepping between months, and
 * which days and months a range allows. Cells carry the first instant of their day in a given time
 * zone, and the range checks turn instants back into local days, so many cases sit on daylight
 * saving changes. Expected instants are ISO strings read by at(). The tests share only constants
 * and can run in any order.
 */
#include "ui/design/MonthGrid.h"

#include <gtest/gtest.h>

namespace {

using namespace MonthGrid;

// The string carries its own offset or a Z. QDateTime compares instants, so a result in another
// zone still equals it when both mean the same moment.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Berlin's clocks change in the small hours, Santiago's at midnight, so only Santiago has a day
// without 00:00. Both are looked up by name and need time zone data that holds them.
const QTimeZone berlin("Europe/Berlin");
const QTimeZone santiago("America/Santiago");

// A cell without a day number is a blank that fills the first week up to the 1st.
int blanksOf(const QList<Cell>& cells)
{
    return int(std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return !c.day; }));
}

// The date passed in may be any day of the month. 1 September 2024 is a Sunday, so Monday to
// Saturday make six blanks, and 6 + 30 = 36 cells take six rows.
TEST(MonthGridTest, WeeksStartOnMondayWhateverTheMonth)
{
    struct Case
    {
        QDate month;
        int blanks;
        int rows;
    };
    const Case cases[] = {
        {QDate(2024, 9, 15), 6, 6}, // starts on a Sunday
        {QDate(2024, 7, 31), 0, 5}, // starts on a Monday
        {QDate(2027, 2, 1), 0, 4},  // non-leap February from a Monday: exactly four rows
        {QDate(2024, 2, 10), 3, 5}, // leap February from a Thursday
        {QDate(2025, 6, 30), 6, 6}, // a Sunday again, 30 days
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        const QList<Cell> cells = MonthGrid::cells(c.month, QTimeZone::utc());
        EXPECT_EQ(blanksOf(cells), c.blanks);
        // Rounds up to whole weeks, as the last row may be short: 36 cells give 42 / 7 = 6, and 28
        // give 34 / 7 = 4.
        EXPECT_EQ((cells.size() + 6) / 7, c.rows);
        // Stops the test on a wrong size, because the lines below index into the list.
        ASSERT_EQ(cells.size(), c.blanks + c.month.daysInMonth()) << "nothing after the last day";
        // Blanks count down from -1 and the 1st has ID 1, so a blank can't share an ID with it.
        for (int i = 0; i < c.blanks; ++i)
            EXPECT_EQ(cells[i].id, -(i + 1));
        EXPECT_EQ(cells[c.blanks].id, 1);
        EXPECT_EQ(cells.last().day, c.month.daysInMonth());
    }
    EXPECT_TRUE(MonthGrid::cells(QDate(), QTimeZone::utc()).isEmpty());
}

// Each day's date is its first instant in the zone, also around a DST change, where
// a day is 23 or 25 hours long, or starts at 01:00 because midnight is skipped.
TEST(MonthGridTest, DaysStartAtTheirFirstLocalInstantAcrossDstChanges)
{
    struct Case
    {
        QTimeZone zone;
        QDate month;
        int day;
        const char* start;
    };
    const Case cases[] = {
        {berlin, QDate(2024, 3, 1), 31, "2024-03-30T23:00:00Z"},  // 23-hour day
        {berlin, QDate(2024, 10, 1), 28, "2024-10-27T23:00:00Z"}, // after the 25-hour day
        {santiago, QDate(2024, 9, 1), 8, "2024-09-08T04:00:00Z"}, // midnight skipped: 01:00 -03
        {santiago, QDate(2024, 9, 1), 9, "2024-09-09T03:00:00Z"},
        {santiago, QDate(2024, 4, 1), 7, "2024-04-07T04:00:00Z"}, // after the 25-hour 6 April
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.zone.id() + ' ' + QByteArray::number(c.day)).toStdString());
        const QList<Cell> cells = MonthGrid::cells(c.month, c.zone);
        // Every dated cell must map back to its own date; an instant one hour early would fall on
        // the day before.
        for (const Cell& cell : cells) {
            if (cell.day) {
                EXPECT_EQ(localDay(cell.date, c.zone), QDate(c.month.year(), c.month.month(), *cell.day));
            }
        }
        const auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell& cell) { return cell.day == c.day; });
        // Must stop the test here, since the iterator is read next.
        ASSERT_NE(it, cells.end());
        EXPECT_EQ(it->date, at(c.start));
    }
    // Six blanks come before the 1st, so day 8 has index 6 + 7 = 13. Its midnight is skipped, so
    // the day begins at 01:00.
    EXPECT_EQ(MonthGrid::cells(QDate(2024, 9, 8), santiago)[7 + 6].date.toTimeZone(santiago).time(), QTime(1, 0));
}

// 31 January has no match in February and falls back to the 28th, or the 29th in a leap year.
// December rolls into the next year, and an invalid date stays invalid.
TEST(MonthGridTest, StepsKeepTheDayWhereTheMonthHasIt)
{
    EXPECT_EQ(stepMonth(QDate(2025, 1, 31), 1), QDate(2025, 2, 28));
    EXPECT_EQ(stepMonth(QDate(2024, 3, 31), -1), QDate(2024, 2, 29));
    EXPECT_EQ(stepMonth(QDate(2024, 12, 15), 1), QDate(2025, 1, 15));
    EXPECT_FALSE(stepMonth(QDate(), 1).isValid());
}

TEST(MonthGridTest, AMonthMayBeShownWhenOneOfItsDaysIsInTheRange)
{
    const QTimeZone zone = berlin;
    const Range spring{QDateTime(QDate(2025, 3, 15), QTime(14, 0), zone),
                       QDateTime(QDate(2025, 5, 10), QTime(9, 0), zone)};
    const Range oneMonth{QDateTime(QDate(2025, 3, 3), QTime(0, 0), zone),
                         QDateTime(QDate(2025, 3, 20), QTime(0, 0), zone)};
    // The last day of February starts before the lower bound's day; 1 June after the upper bound's.
    const Range edges{QDateTime(QDate(2025, 2, 28), QTime(23, 59), zone),
                      QDateTime(QDate(2025, 6, 1), QTime(0, 0), zone)};
    struct Case
    {
        Range range;
        QDate shown;
        bool back;
        bool forward;
    };
    // From 20 March, spring allows no step back, as February ends before 15 March. In edges a
    // single minute of 28 February is enough to let February be shown.
    const Case cases[] = {
        {spring, QDate(2025, 3, 20), false, true}, {spring, QDate(2025, 4, 1), true, true},
        {spring, QDate(2025, 5, 10), true, false}, {oneMonth, QDate(2025, 3, 10), false, false},
        {edges, QDate(2025, 3, 1), true, true},    {edges, QDate(2025, 6, 1), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(canStep(c.shown, -1, c.range, zone), c.back);
        EXPECT_EQ(canStep(c.shown, 1, c.range, zone), c.forward);
    }
    EXPECT_FALSE(canStep(QDate(), 1, spring, zone));
}

// Whole local days count, not instants: 15 March is allowed though the range begins at 14:00. In
// the last check the upper bound, 01:00 on 10 May in Berlin, is 19:00 on 9 May in Santiago, so 10
// May is out.
TEST(MonthGridTest, BoundDaysCanBePickedAndDaysBeyondThemCannot)
{
    const Range range{at("2025-03-15T14:00:00+01:00"), at("2025-05-10T09:00:00+02:00")};
    EXPECT_FALSE(dayInRange(QDate(2025, 3, 14), range, berlin));
    EXPECT_TRUE(dayInRange(QDate(2025, 3, 15), range, berlin)) << "the lower bound's day, though it starts before it";
    EXPECT_TRUE(dayInRange(QDate(2025, 5, 10), range, berlin));
    EXPECT_FALSE(dayInRange(QDate(2025, 5, 11), range, berlin));
    // In another zone the bounds fall on other days.
    EXPECT_FALSE(dayInRange(QDate(2025, 5, 10), {range.lower, at("2025-05-10T01:00:00+02:00")}, santiago));
}

// A picked day arrives as its first instant, which on the lower bound's day lies before the bound.
// clamp() lifts it to the bound, so 00:00 becomes 14:00 here.
TEST(MonthGridTest, ClampingComparesInstants)
{
    const Range range{at("2025-03-15T14:00:00Z"), at("2025-05-10T09:00:00Z")};
    EXPECT_EQ(clamp(at("2025-03-15T00:00:00Z"), range), range.lower) << "a picked day on the lower bound's day";
    EXPECT_EQ(clamp(range.lower, range), range.lower);
    EXPECT_EQ(clamp(at("2025-04-01T08:00:00Z"), range), at("2025-04-01T08:00:00Z"));
    EXPECT_EQ(clamp(at("2025-05-10T09:00:01Z"), range), range.upper);
}

// Whole days are calendar days: across the spring change a day is 23 hours, in
// autumn 25; counting milliseconds gets both wrong.
TEST(MonthGridTest, TodayIsOfferedWhileTheRangeReachesTodayInWholeDays)
{
    struct Case
    {
        const char* name;
        QTimeZone zone;
        const char* now;
        const char* lower;
        const char* upper;
        bool shown;
    };
    // Today is offered unless the range ends or begins a whole day or more away. An upper bound at
    // 20:00 yesterday is 14 hours back, which is zero whole days, so it shows; one at 10:00
    // yesterday is exactly one day back and doesn't.
    const Case cases[] = {
        {"inside", berlin, "2025-04-01T10:00:00+02:00", "2025-03-01T00:00:00+01:00", "2025-05-01T00:00:00+02:00", true},
        {"upper late yesterday", berlin, "2025-04-01T10:00:00+02:00", "2025-03-01T00:00:00+01:00",
         "2025-03-31T20:00:00+02:00", true},
        {"upper a whole day ago", berlin, "2025-04-01T10:00:00+02:00", "2025-03-01T00:00:00+01:00",
         "2025-03-31T10:00:00+02:00", false},
        {"lower later today", berlin, "2025-04-01T10:00:00+02:00", "2025-04-01T22:00:00+02:00",
         "2025-05-01T00:00:00+02:00", true},
        {"lower tomorrow, 24 h on", berlin, "2025-04-01T10:00:00+02:00", "2025-04-02T10:00:00+02:00",
         "2025-05-01T00:00:00+02:00", false},
        {"upper 23 h before, over the spring change", berlin, "2024-03-31T12:00:00+02:00", "2024-03-01T00:00:00+01:00",
         "2024-03-30T12:00:00+01:00", false},
        {"upper 24.5 h before, over the autumn change", berlin, "2024-10-27T11:30:00+01:00",
         "2024-10-01T00:00:00+02:00", "2024-10-26T12:00:00+02:00", true},
        {"lower 23 h ahead, over the Chilean spring", santiago, "2024-09-07T12:00:00-04:00",
         "2024-09-08T12:00:00-03:00", "2024-12-01T00:00:00-03:00", false},
        {"lower 24.5 h ahead, over the Chilean autumn", santiago, "2024-04-06T12:00:00-03:00",
         "2024-04-07T11:30:00-04:00", "2024-12-01T00:00:00-03:00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(todayInRange(at(c.now), {at(c.lower), at(c.upper)}, c.zone), c.shown);
    }
    // Noon to noon over the spring change is 23 hours but one day, negative when the arguments are
    // swapped. Noon to 11:30 over the autumn change is 24.5 hours but zero days.
    EXPECT_EQ(wholeDaysBetween(at("2024-03-30T12:00:00+01:00"), at("2024-03-31T12:00:00+02:00"), berlin), 1);
    EXPECT_EQ(wholeDaysBetween(at("2024-03-31T12:00:00+02:00"), at("2024-03-30T12:00:00+01:00"), berlin), -1);
    EXPECT_EQ(wholeDaysBetween(at("2024-10-26T12:00:00+02:00"), at("2024-10-27T11:30:00+01:00"), berlin), 0);
}

} // namespace
