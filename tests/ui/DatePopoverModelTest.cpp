/*
 * Checks the date popover's model, and the calendar's way of writing a day, against a clock set to
 * a known moment, so that today does not depend on when the tests run. A popover test builds a
 * Popover, which joins clock, calendar and model, sets the range and the chosen date and opens it.
 * The test then steps, moves the focus or picks, and reads back the month, the cells or the date
 * announced by the picked signal. Expected moments carry their UTC offset and compare as instants:
 * Berlin is at +01:00 until the clocks change on 30 March 2025, then at +02:00.
 */
#include "ui/design/DatePopoverModel.h"
#include "support/ManualClock.h"
#include "ui/design/LocalCalendar.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// A popover over a clock in Berlin on 1 April 2025, for the range and chosen date given.
struct Popover
{
    Popover(const char* date, const char* lower, const char* upper, const char* now = "2025-04-01T10:00:00+02:00")
        : clock(at(now), QTimeZone("Europe/Berlin")), calendar(&clock, QLocale(QLocale::English, QLocale::UnitedStates))
    {
        model.setCalendar(&calendar);
        model.setLower(at(lower));
        model.setUpper(at(upper));
        model.setDate(at(date));
        // Opening comes last: it works out the month to show from the chosen date and the range,
        // so these must be set by now.
        model.open();
    }

    // Looks up a day of the month shown by its number. A day without a cell gives an empty map,
    // whose flags read as false.
    QVariantMap cell(int day) const
    {
        for (const QVariant& v : model.cellsForView())
            if (v.toMap().value(QStringLiteral("day")).toInt() == day)
                return v.toMap();
        return {};
    }

    // What one action announces, or an invalid date when nothing.
    template <typename Action> QDateTime pickBy(Action action)
    {
        // The spy must exist before the action runs, as it records only signals emitted from then
        // on. Of several announcements the first is returned.
        QSignalSpy spy(&model, &DatePopoverModel::picked);
        action();
        return spy.isEmpty() ? QDateTime() : spy.takeFirst().at(0).toDateTime();
    }

    // The order matters: the calendar is built on the clock's address and the model is handed the
    // calendar's, so each outlives its user.
    ManualClock clock;
    LocalCalendar calendar;
    DatePopoverModel model;
};

TEST(DatePopoverModelTest, OpensOnTheChosenDatesMonthOrTheNearerBounds)
{
    struct Case
    {
        const char* date;
        // A full date, not the first of the month: the chosen day, moved to the nearer bound when
        // it lies outside the range.
        QDate shown;
        const char* title;
    };
    const Case cases[] = {
        {"2025-04-20T09:00:00+02:00", QDate(2025, 4, 20), "April 2025"},
        {"2025-01-02T09:00:00+01:00", QDate(2025, 3, 15), "March 2025"}, // before the range
        {"2025-08-02T09:00:00+02:00", QDate(2025, 5, 10), "May 2025"},   // after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        Popover p(c.date, "2025-03-15T14:00:00+01:00", "2025-05-10T09:00:00+02:00");
        EXPECT_EQ(p.model.displayMonth(), c.shown);
        EXPECT_EQ(p.model.title(), QString::fromLatin1(c.title));
        EXPECT_EQ(p.model.date(), at(c.date)) << "nothing is written until the user picks";
    }
}

TEST(DatePopoverModelTest, MonthButtonsFollowTheRangeAndReopeningReturnsToTheChosenMonth)
{
    Popover p("2025-03-20T09:00:00+01:00", "2025-03-15T14:00:00+01:00", "2025-05-10T09:00:00+02:00");
    EXPECT_FALSE(p.model.canStepBack());
    EXPECT_TRUE(p.model.canStepForward());
    p.model.step(1);
    p.model.step(1);
    // Stepping keeps the day of the month, so 20 March becomes 20 May even though the range ends
    // on 10 May.
    EXPECT_EQ(p.model.displayMonth(), QDate(2025, 5, 20));
    EXPECT_TRUE(p.model.canStepBack());
    EXPECT_FALSE(p.model.canStepForward());
    p.model.open();
    EXPECT_EQ(p.model.displayMonth(), QDate(2025, 3, 20));
}

TEST(DatePopoverModelTest, CellsMarkTheSelectedDayTodayAndTheRange)
{
    Popover p("2025-04-20T18:00:00+02:00", "2025-03-15T14:00:00+01:00", "2025-04-25T09:00:00+02:00");
    EXPECT_EQ(p.model.cellsForView().first().toMap().value(QStringLiteral("id")), -1)
        << "April 2025 starts on a Tuesday";
    EXPECT_TRUE(p.cell(20)[QStringLiteral("selected")].toBool());
    EXPECT_FALSE(p.cell(21)[QStringLiteral("selected")].toBool());
    EXPECT_TRUE(p.cell(1)[QStringLiteral("today")].toBool());
    // The range ends at 09:00 on the 25th, and a day that lies only partly in the range still
    // counts.
    EXPECT_TRUE(p.cell(25)[QStringLiteral("inRange")].toBool());
    EXPECT_FALSE(p.cell(26)[QStringLiteral("inRange")].toBool());
}

TEST(DatePopoverModelTest, PicksAreClampedIntoTheRange)
{
    Popover p("2025-03-20T09:00:00+01:00", "2025-03-15T14:00:00+01:00", "2025-05-10T09:00:00+02:00");
    // A day is picked at its midnight, then raised to the lower bound if that is later: 00:00 on
    // 15 March becomes 14:00.
    EXPECT_EQ(p.pickBy([&] { p.model.pickDay(15); }), at("2025-03-15T14:00:00+01:00")) << "the bound, not midnight";
    EXPECT_EQ(p.pickBy([&] { p.model.pickDay(16); }), at("2025-03-16T00:00:00+01:00"));
    EXPECT_FALSE(p.pickBy([&] { p.model.pickDay(14); }).isValid()) << "outside the range nothing is picked";
    EXPECT_EQ(p.pickBy([&] { p.model.pickToday(); }), at("2025-04-01T10:00:00+02:00")) << "today keeps its time";
}

TEST(DatePopoverModelTest, TodayCommitsAnUpperBoundFromLateYesterday)
{
    // The bound is 14 hours before now, and today is still offered; below, at 25 hours, it is not.
    Popover p("2025-03-20T09:00:00+01:00", "2025-03-01T00:00:00+01:00", "2025-03-31T20:00:00+02:00");
    EXPECT_TRUE(p.model.showsToday());
    EXPECT_EQ(p.pickBy([&] { p.model.pickToday(); }), at("2025-03-31T20:00:00+02:00"));

    Popover gone("2025-03-20T09:00:00+01:00", "2025-03-01T00:00:00+01:00", "2025-03-31T09:00:00+02:00");
    EXPECT_FALSE(gone.model.showsToday());
    EXPECT_FALSE(gone.pickBy([&] { gone.model.pickToday(); }).isValid());
}

// The arrow keys move a day (left, right) or a week (up, down) over the days that
// may be picked, carrying the grid into the next month; Return picks.
TEST(DatePopoverModelTest, TheKeyboardWalksThePickableDays)
{
    Popover p("2025-03-30T12:00:00+02:00", "2025-03-15T14:00:00+01:00", "2025-04-03T09:00:00+02:00");
    EXPECT_EQ(p.model.focusedDay(), QDate(2025, 3, 30));
    p.model.moveFocus(1);
    p.model.moveFocus(1);
    EXPECT_EQ(p.model.focusedDay(), QDate(2025, 4, 1));
    EXPECT_EQ(p.model.displayMonth(), QDate(2025, 4, 1)) << "the grid follows into April";
    EXPECT_TRUE(p.cell(1)[QStringLiteral("focused")].toBool());
    // A move past the range is dropped, not shortened to the last pickable day, 3 April.
    p.model.moveFocus(7);
    EXPECT_EQ(p.model.focusedDay(), QDate(2025, 4, 1)) << "8 April is beyond the range";
    p.model.moveFocus(-7);
    EXPECT_EQ(p.model.focusedDay(), QDate(2025, 3, 25));
    EXPECT_EQ(p.pickBy([&] { p.model.pickFocused(); }), at("2025-03-25T00:00:00+01:00"));

    p.model.open();
    p.model.step(-1); // to February, which the buttons would not allow
    EXPECT_EQ(p.model.focusedDay(), QDate(2025, 3, 15)) << "the keyboard's day stays on a pickable day";
}

} // namespace

// The date fields write a day as the pages do ("Mar 3 to Mar 9"), whatever the
// locale: one way of writing days in one window.
TEST(LocalCalendar, WritesADayTheSameWayInEveryLocale)
{
    ManualClock clock(at("2025-03-03T10:00:00+01:00"), QTimeZone("Europe/Berlin"));
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English, QLocale::UnitedKingdom),
          QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        const LocalCalendar calendar(&clock, locale);
        // Half past midnight in Berlin is still 2 March in UTC, so this also shows that the day is
        // taken in the clock's zone.
        EXPECT_EQ(calendar.mediumDate(at("2025-03-03T00:30:00+01:00")), QStringLiteral("Mar 3, 2025"))
            << locale.name().toStdString();
    }
}
