#include "ui/day/DayCalendar.h"
#include "store/StoreFixture.h"
#include "store/ViewedDays.h"
#include "ui/design/LocalCalendar.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class DayCalendarTest : public StoreFixture
{
protected:
    DayCalendar& calendarAt(const char* now, const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
    {
        clock.setNow(QDateTime::fromString(QString::fromLatin1(now), Qt::ISODate));
        clock.setTimeZone(QTimeZone("Europe/Berlin"));
        makeStore();
        local = std::make_unique<LocalCalendar>(&clock, locale);
        cal = std::make_unique<DayCalendar>(store.get(), &clock, local.get());
        cal->appear();
        return *cal;
    }
    void TearDown() override { cal.reset(); }

    std::unique_ptr<LocalCalendar> local;
    std::unique_ptr<DayCalendar> cal;
};

TEST_F(DayCalendarTest, GridIsMondayFirstWithTheMonthTitleInTheUsersLocale)
{
    struct Case
    {
        const char* now;
        QLocale locale;
        QString title;
        int blanks;
        int days;
    };
    const QList<Case> cases{
        {"2024-07-10T10:00:00Z", QLocale(QLocale::English, QLocale::UnitedStates), "July 2024", 0, 31}, // starts Monday
        {"2024-09-10T10:00:00Z", QLocale(QLocale::German, QLocale::Germany), "September 2024", 6, 30},  // starts Sunday
        {"2024-03-10T10:00:00Z", QLocale(QLocale::German, QLocale::Germany), "März 2024", 4, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        DayCalendar& k = calendarAt(c.now, c.locale);
        EXPECT_EQ(k.monthTitle(), c.title);
        const auto cells = k.monthCells();
        const auto blanks = std::count_if(cells.cbegin(), cells.cend(), [](const auto& x) { return !x.day; });
        EXPECT_EQ(blanks, c.blanks);
        EXPECT_EQ(cells.size() - blanks, c.days);
        EXPECT_EQ(cells.at(c.blanks).id, 1);
        if (c.blanks)
            EXPECT_EQ(cells.first().id, -1);
    }
    EXPECT_EQ(cal->weekdays().first(), "Mo");
}

TEST_F(DayCalendarTest, RangesAcrossTheYearEndInEitherOrderAndPendingStarts)
{
    DayCalendar& k = calendarAt("2025-01-10T10:00:00Z");
    QSignalSpy closes(&k, &DayCalendar::closeRequested);
    k.stepMonth(-1);
    EXPECT_EQ(k.monthTitle(), "December 2024");
    k.tapDay("2025-01-02", true);
    EXPECT_TRUE(k.picking());
    EXPECT_EQ(closes.size(), 0);
    k.tapDay("2024-12-30", false);
    EXPECT_EQ(store->days().currentDate(), "2024-12-30");
    EXPECT_EQ(store->days().endDate(), std::optional(QStringLiteral("2025-01-02")));
    EXPECT_FALSE(k.picking());
    EXPECT_EQ(closes.size(), 1);

    k.appear(); // shows December, the month of the viewed day
    k.stepMonth(1);
    const auto cells = k.monthCells();     // January 2025 starts on a Wednesday: two blanks
    EXPECT_TRUE(cells.at(2 + 1).endpoint); // the 2nd
    EXPECT_TRUE(cells.at(2).inRange);      // the 1st
    EXPECT_TRUE(cells.at(2 + 9).today);    // the 10th
    EXPECT_TRUE(cells.at(2 + 10).future);

    // Clicking the pending start again picks that day alone; a future day does nothing.
    k.tapDay("2025-01-05", true);
    k.tapDay("2025-01-05", true);
    EXPECT_EQ(store->days().currentDate(), "2025-01-05");
    EXPECT_EQ(store->days().endDate(), std::nullopt);
    k.tapDay("2025-01-11", false);
    EXPECT_EQ(store->days().currentDate(), "2025-01-05");
}

// The keyboard in the grid: it starts on the viewed day (or the first day that can be
// picked when the viewed day is not on show) and moves by day or week over the days
// that can be picked, never onto a blank or a day after today.
TEST_F(DayCalendarTest, TheKeyboardStartsOnTheViewedDayAndMovesOverPickableDays)
{
    DayCalendar& k = calendarAt("2025-01-10T10:00:00Z"); // January 2025 starts on a Wednesday: two blanks
    const auto cellOf = [](int day) { return 1 + day; };
    EXPECT_EQ(k.startCell(), cellOf(10)) << "today, viewed";
    const struct
    {
        int from;
        int step;
        int to;
    } moves[] = {
        {cellOf(1), -1, -1},                              // the blanks before the 1st
        {cellOf(1), 1, cellOf(2)},   {cellOf(10), 1, -1}, // the 11th is after today
        {cellOf(10), -7, cellOf(3)}, {cellOf(3), -7, -1}, // no row above
        {cellOf(2), 7, cellOf(9)},   {cellOf(9), 7, -1},  // the 16th and the 23rd are after today
        {0, 1, cellOf(1)},           {cellOf(4), 0, -1},
    };
    for (const auto& m : moves)
        EXPECT_EQ(k.stepCell(m.from, m.step), m.to) << m.from << " by " << m.step;

    store->days().goToDay("2025-01-05");
    EXPECT_EQ(k.startCell(), cellOf(5));
    k.stepMonth(-1); // December: the viewed day is not on show
    EXPECT_EQ(k.startCell(), 6) << "the 1st of December 2024, a Sunday";
}

TEST_F(DayCalendarTest, QuickPicks)
{
    struct Case
    {
        const char* now;  // Berlin local day in the comment
        const char* pick; // the chip's id, as the view passes it
        QString from;
        std::optional<QString> to;
    };
    const QList<Case> cases{
        {"2025-01-01T08:00:00Z", "yesterday", "2024-12-31", std::nullopt},
        {"2025-01-01T08:00:00Z", "thisWeek", "2024-12-30", "2025-01-01"}, // a Wednesday
        {"2024-12-30T08:00:00Z", "thisWeek", "2024-12-30", "2024-12-30"}, // a Monday
        {"2024-12-29T23:30:00Z", "today", "2024-12-30", std::nullopt},    // already Monday in Berlin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        DayCalendar& k = calendarAt(c.now);
        store->days().goToDay("2024-12-01");
        QSignalSpy closes(&k, &DayCalendar::closeRequested);
        k.pickQuick(QString::fromLatin1(c.pick));
        EXPECT_EQ(store->days().currentDate(), c.from);
        EXPECT_EQ(store->days().endDate(), c.to);
        EXPECT_EQ(closes.size(), 1);
    }

    // The chips the view shows, by id and label; while a range is picked only its cancel.
    const auto chips = [](const DayCalendar& k) {
        QStringList out;
        for (const QVariant& chip : k.quickPicks())
            out << chip.toMap().value(QStringLiteral("id")).toString() + u'='
                       + chip.toMap().value(QStringLiteral("label")).toString();
        return out;
    };
    DayCalendar& k = calendarAt("2025-01-15T08:00:00Z");
    EXPECT_EQ(chips(k), (QStringList{"today=Today", "yesterday=Yesterday", "thisWeek=This week"}));
    k.tapDay(QStringLiteral("2025-01-06"), true);
    ASSERT_TRUE(k.picking());
    EXPECT_EQ(chips(k), QStringList{"cancel=Cancel"});
    k.pickQuick(QStringLiteral("cancel"));
    EXPECT_FALSE(k.picking());
}

TEST_F(DayCalendarTest, TodayMovesAtMidnightWhileOpenAndMonthsStopAtTheLimits)
{
    DayCalendar& k = calendarAt("2024-07-31T21:59:00Z"); // 23:59 in Berlin
    QSignalSpy changes(&k, &DayCalendar::changed);
    EXPECT_TRUE(k.monthCells().last().today);
    clock.advance(std::chrono::minutes(2));
    EXPECT_GE(changes.size(), 1);
    k.stepMonth(1); // August has begun: the next month is now allowed
    EXPECT_EQ(k.monthTitle(), "August 2024");
    EXPECT_TRUE(k.monthCells().at(3).today); // 1 August 2024 is a Thursday
    EXPECT_TRUE(k.isShowingCurrentMonth());
    k.stepMonth(1);
    EXPECT_EQ(k.monthTitle(), "August 2024");
}

} // namespace
