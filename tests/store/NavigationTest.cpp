/*
 * Drives a store's ViewedDays through setRange, stepDay and goToDay and checks which days are
 * shown afterwards. The tables make a store per case, put it in a starting view where one is
 * given, run one action and compare the result, mostly as a View snapshot. The other checks watch
 * the order of the change signals, the spans passed to spanShown, and the task and entry lists
 * derived from the view.
 */
#include "StoreFixture.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

#include <QSignalSpy>

// Today is 2024-05-02 (StoreFixture's clock). Signed out, so no pull is made.
namespace {

using NavigationTest = StoreFixture;

// A single day is normally {day, none}, whereas a range set with equal days keeps its end, so {d,
// none} and {d, d} are different views and compare unequal.
struct View
{
    QString current;
    std::optional<QString> end;
    friend bool operator==(const View&, const View&) = default;
    // Lets GoogleTest print a mismatch as 2024-04-03..2024-04-09, or as 2024-05-02..- without an
    // end.
    friend std::ostream& operator<<(std::ostream& os, const View& v)
    {
        return os << v.current.toStdString() << ".." << v.end.value_or(QStringLiteral("-")).toStdString();
    }
};

View viewOf(const AppStore& s)
{
    return {s.days().currentDate(), s.days().endDate()};
}

} // namespace

TEST_F(NavigationTest, SetRangeNeverEndsAfterToday)
{
    struct Case
    {
        const char* from;
        const char* to;
        View expected;
    };
    // The two days come out in order and neither lies after today: 2024-05-09 and 2024-04-20 give
    // 2024-04-20 to 2024-05-02. With both days in the future each ends up at today, and the result
    // is still a range with an end.
    const Case cases[] = {
        {"2024-04-20", "2024-04-25", {"2024-04-20", "2024-04-25"}},
        {"2024-04-25", "2024-04-20", {"2024-04-20", "2024-04-25"}}, // reversed
        {"2024-04-20", "2024-05-09", {"2024-04-20", "2024-05-02"}}, // last day cut off at today
        {"2024-05-09", "2024-04-20", {"2024-04-20", "2024-05-02"}}, // the same, reversed
        {"2024-05-05", "2024-05-09", {"2024-05-02", "2024-05-02"}}, // both in the future
        {"2024-05-09", "2024-05-05", {"2024-05-02", "2024-05-02"}},
        {"2024-04-30", "2024-04-30", {"2024-04-30", "2024-04-30"}}, // a one-day range keeps its end
        {"2024-05-02", "2024-05-02", {"2024-05-02", "2024-05-02"}},
    };
    for (const Case& c : cases) {
        Store& s = makeStore();
        s.days().setRange(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_EQ(viewOf(s), c.expected) << c.from << " " << c.to;
    }
}

TEST_F(NavigationTest, SetRangeAssignsTheFirstDayFirstAndRecomputes)
{
    Store& s = makeStore();
    QStringList order;
    QObject::connect(&s.days(), &ViewedDays::currentDateChanged, [&] { order << QStringLiteral("current"); });
    QObject::connect(&s.days(), &ViewedDays::endDateChanged, [&] { order << QStringLiteral("end"); });
    QObject::connect(&s.days(), &ViewedDays::dateEntriesChanged, [&] { order << QStringLiteral("derived"); });
    s.days().setRange(QStringLiteral("2024-04-20"), QStringLiteral("2024-04-22"));
    // The exact list also demands a single dateEntriesChanged, after both dates are in place; a
    // recompute between the two would combine the new first day with the old end.
    EXPECT_EQ(order, (QStringList{"current", "end", "derived"}));
}

TEST_F(NavigationTest, StepsAndJumpsNeverPassToday)
{
    struct Case
    {
        const char* name;
        View start;
        std::function<void(AppStore&)> act;
        View expected;
    };
    // stepDay counts from the first day of a range and drops its end, so one step forward from
    // 2024-04-03..2024-04-09 shows 2024-04-04, a day the range already contained. goToDay refuses
    // a future day and leaves the view alone, unlike setRange, which cuts it off at today. Given
    // an end in month 13, setRange changes nothing, not even the valid first day.
    const Case cases[] = {
        {"forward from today changes nothing",
         {"2024-05-02", {}},
         [](AppStore& s) { s.days().stepDay(1); },
         {"2024-05-02", {}}},
        {"back from today shows yesterday",
         {"2024-05-02", {}},
         [](AppStore& s) { s.days().stepDay(-1); },
         {"2024-05-01", {}}},
        {"back from a range steps from its first day, as one day",
         {"2024-04-03", "2024-04-09"},
         [](AppStore& s) { s.days().stepDay(-1); },
         {"2024-04-02", {}}},
        {"forward from a range",
         {"2024-04-03", "2024-04-09"},
         [](AppStore& s) { s.days().stepDay(1); },
         {"2024-04-04", {}}},
        {"across a month end", {"2024-03-01", {}}, [](AppStore& s) { s.days().stepDay(-1); }, {"2024-02-29", {}}},
        {"tomorrow is refused",
         {"2024-04-30", {}},
         [](AppStore& s) { s.days().goToDay(QStringLiteral("2024-05-03")); },
         {"2024-04-30", {}}},
        {"today clears a range",
         {"2024-04-03", "2024-04-09"},
         [](AppStore& s) { s.days().goToDay(QStringLiteral("2024-05-02")); },
         {"2024-05-02", {}}},
        {"a text that is no day is refused",
         {"2024-04-30", {}},
         [](AppStore& s) { s.days().goToDay(QStringLiteral("yesterday")); },
         {"2024-04-30", {}}},
        {"a range of text that is no day is refused",
         {"2024-04-30", {}},
         [](AppStore& s) { s.days().setRange(QStringLiteral("2024-04-01"), QStringLiteral("2024-13-01")); },
         {"2024-04-30", {}}},
    };
    for (const Case& c : cases) {
        Store& s = makeStore();
        s.days().setCurrentDate(c.start.current);
        s.days().setEndDate(c.start.end);
        c.act(s);
        EXPECT_EQ(viewOf(s), c.expected) << c.name;
    }
}

// Each move of the view asks for a pull of the days it shows (the reconciler makes
// it); a refused move, or a start while today is shown, asks for none.
TEST_F(NavigationTest, EachMoveAsksForAPullOfItsSpan)
{
    struct Case
    {
        const char* name;
        View start;
        std::function<void(AppStore&)> act;
        // One {first, last} pair per expected spanShown; a single day is given twice, although its
        // view has no end.
        QList<QStringList> asked;
    };
    // Starting a task while 2024-04-20 is shown brings the view to today, hence the request for
    // 2024-05-02; with today already shown there is no move and no request. A cut range asks for
    // the cut span, not for the days passed in.
    const Case cases[] = {
        {"a step back", {"2024-05-02", {}}, [](AppStore& s) { s.days().stepDay(-1); }, {{"2024-05-01", "2024-05-01"}}},
        {"a step past today", {"2024-05-02", {}}, [](AppStore& s) { s.days().stepDay(1); }, {}},
        {"a range cut off at today",
         {"2024-05-02", {}},
         [](AppStore& s) { s.days().setRange(QStringLiteral("2024-04-28"), QStringLiteral("2024-05-09")); },
         {{"2024-04-28", "2024-05-02"}}},
        {"a day that is no day", {"2024-05-02", {}}, [](AppStore& s) { s.days().goToDay(QStringLiteral("soon")); }, {}},
        {"a start seen from an earlier day",
         {"2024-04-20", {}},
         [](AppStore& s) { s.lifecycle().startTask(QStringLiteral("Typed")); },
         {{"2024-05-02", "2024-05-02"}}},
        {"a start seen from today",
         {"2024-05-02", {}},
         [](AppStore& s) { s.lifecycle().startTask(QStringLiteral("Typed")); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = makeStore();
        s.days().setCurrentDate(c.start.current);
        s.days().setEndDate(c.start.end);
        // Created after the start view is set, so that the two setters above do not count as
        // moves.
        QSignalSpy asked(&s.days(), &ViewedDays::spanShown);
        c.act(s);
        QList<QStringList> spans;
        for (const QList<QVariant>& args : std::as_const(asked))
            spans.append({args.at(0).toString(), args.at(1).toString()});
        EXPECT_EQ(spans, c.asked);
    }
}

TEST_F(NavigationTest, TheDerivedListsFollowTheView)
{
    // Each task has its entry on a different day, so the number of tasks shown tells which days
    // were counted.
    put(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{task("A"), task("B")}));
    put(SettingsKeys::timeEntries, toJsonArray(QList<TimeEntry>{entry("E1", "A", "2024-04-30T10:00:00.000Z"),
                                                                entry("E2", "B", "2024-05-01T10:00:00.000Z")}));
    Store& s = makeStore();
    s.days().goToDay(QStringLiteral("2024-04-30"));
    ASSERT_EQ(s.days().tasksToShow().size(), 1);
    EXPECT_EQ(s.days().tasksToShow().first().id, QStringLiteral("A"));
    // Both end days belong to the range, so each contributes its entry.
    s.days().setRange(QStringLiteral("2024-04-30"), QStringLiteral("2024-05-01"));
    EXPECT_EQ(s.days().tasksToShow().size(), 2);
    EXPECT_EQ(s.days().dateEntries().size(), 2);
}
