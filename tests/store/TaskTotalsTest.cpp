/*
 * Checks the values worked out from loaded records: a task's total for the viewed days, the rows
 * of the activity log and the map from a task to its continuation. Each test puts JSON into the
 * settings first and then makes the store, which reads it. Two clocks matter: viewed totals of
 * running entries follow the shared ticking clock, while the activity log measures up to the wall
 * clock, fixed at 12:00 here.
 */
#include "StoreFixture.h"
#include "store/ViewedDays.h"
#include "support/ViewedTotal.h"

namespace {

class TaskTotalsTest : public StoreFixture
{
protected:
    // The settings must be filled before makeStore(). Empty lists are written too, so a row of a
    // table cannot inherit entries or records from the row before it.
    Store& storeWith(const QList<TaskModel>& tasks, const QList<TimeEntry>& entries = {},
                     const QList<SwitchLog>& logs = {})
    {
        put(SettingsKeys::tasks, toJsonArray(tasks));
        put(SettingsKeys::timeEntries, toJsonArray(entries));
        put(SettingsKeys::switchLogs, toJsonArray(logs));
        return makeStore(); // now: 2024-05-02 12:00 UTC, today viewed
    }

    // Despite its name it also builds running entries, when end and ms are left empty. The start
    // is used a second time for the last field.
    static TimeEntry finished(const QString& id, const QString& taskId, const QString& start,
                              const std::optional<QString>& end, std::optional<qint64> ms)
    {
        return TimeEntry{id, taskId, start, end, ms, start};
    }

    // Reduces the rows to their task ids, so a wrong order shows up as a readable list.
    static QStringList chain(const QList<TaskLogEntry>& rows)
    {
        QStringList out;
        for (const TaskLogEntry& r : rows)
            out << r.task.id;
        return out;
    }
};

// Makes a task that follows the given one. An empty previous id marks the start of a chain.
TaskModel continuing(const QString& id, const std::optional<QString>& previous)
{
    TaskModel t = task(id);
    t.previousTaskId = previous;
    return t;
}

// A stored duration comes first, then end minus start, then shared clock minus start when there is
// no readable end. Results below zero are kept as they are.
TEST_F(TaskTotalsTest, EntryDurationsFollowOneRuleAndCountOnlyTheViewedSpan)
{
    struct Case
    {
        const char* name;
        TimeEntry entry;
        qint64 ms;
    };
    const QString nine = QStringLiteral("2024-05-02T09:00:00.000Z");
    // In the first row the timestamps are an hour apart and yet 5 is expected, so the stored value
    // wins. The last two rows carry 60,000 ms and still give 0, which shows that the day and the
    // task are filtered, not the duration.
    const Case cases[] = {
        {"durationMs wins over the timestamps", finished("e", "A", nine, QStringLiteral("2024-05-02T10:00:00.000Z"), 5),
         5},
        {"no durationMs: end minus start",
         finished("e", "A", nine, QStringLiteral("2024-05-02T09:00:01.500Z"), std::nullopt), 1'500},
        {"running: up to the shared clock", finished("e", "A", nine, std::nullopt, std::nullopt), 3'600'000},
        {"unreadable end: up to the shared clock", finished("e", "A", nine, QStringLiteral("soon"), std::nullopt),
         3'600'000},
        {"unreadable start adds nothing",
         finished("e", "A", QStringLiteral("2024-05-02 morning"), std::nullopt, std::nullopt), 0},
        {"end before start stays negative",
         finished("e", "A", nine, QStringLiteral("2024-05-02T08:59:59.000Z"), std::nullopt), -1'000},
        {"a running entry started after the clock counts negative",
         finished("e", "A", QStringLiteral("2024-05-02T10:00:00.250Z"), std::nullopt, std::nullopt), -250},
        {"another day does not count",
         finished("e", "A", QStringLiteral("2024-05-01T09:00:00.000Z"), std::nullopt, 60'000), 0},
        {"another task does not count", finished("e", "B", nine, std::nullopt, 60'000), 0},
    };
    // An hour after nine gives the 3,600,000 ms of the running rows. The wall clock stands at
    // 12:00, so measuring with it would give three hours instead.
    tick.setNow(QDateTime::fromString(QStringLiteral("2024-05-02T10:00:00Z"), Qt::ISODate));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = storeWith({task("A"), task("B")}, {c.entry});
        EXPECT_EQ(viewedTotalMs(s, QStringLiteral("A"), tick, clock.timeZone()), c.ms);
    }
}

TEST_F(TaskTotalsTest, TotalsAddUpAndFollowTheSharedClock)
{
    Store& s = storeWith({task("A", QStringLiteral("2024-05-02T08:00:00.000Z"), true)},
                         {finished("e1", "A", QStringLiteral("2024-05-02T08:00:00.000Z"), QStringLiteral("x"), 60'000),
                          finished("e2", "A", QStringLiteral("2024-05-02T09:00:00.000Z"), std::nullopt, std::nullopt)});
    tick.setNow(QDateTime::fromString(QStringLiteral("2024-05-02T09:00:30Z"), Qt::ISODate));
    // e1 has an end that cannot be read, but its stored 60,000 ms count. e2 has run for 30 s since
    // 09:00:00.
    EXPECT_EQ(viewedTotalMs(s, QStringLiteral("A"), tick, clock.timeZone()), 90'000);
    s.liveTicker().tick(); // the clock moves to "now", 12:00
    EXPECT_EQ(viewedTotalMs(s, QStringLiteral("A"), tick, clock.timeZone()), 60'000 + 3 * 3'600'000);
    // An unknown task has a total of zero and is no error.
    EXPECT_EQ(viewedTotalMs(s, QStringLiteral("nobody"), tick, clock.timeZone()), 0);
}

// The log goes back through previousTaskId to the earliest task, then forward through the
// continuations, and lists the chain from oldest to newest.
TEST_F(TaskTotalsTest, ActivityLogWalksTheContinuationChainBothWays)
{
    struct Case
    {
        const char* name;
        QList<TaskModel> tasks;
        QString from;
        QStringList chain;
    };
    // In the cycle A goes back to C and C to B, and B leads to A again, so the walk stops with B,
    // C, A. An id without a task gets no row itself, yet the tasks that continue it are still
    // found.
    const Case cases[] = {
        {"alone", {task("A")}, "A", {"A"}},
        {"three in a row, from the middle",
         {continuing("C", "B"), continuing("A", std::nullopt), continuing("B", "A")},
         "B",
         {"A", "B", "C"}},
        {"two continue the same task: the later one follows",
         {task("A"), continuing("B1", "A"), continuing("B2", "A")},
         "A",
         {"A", "B2"}},
        {"a cycle ends at the first repeat",
         {continuing("A", "C"), continuing("B", "A"), continuing("C", "B")},
         "A",
         {"B", "C", "A"}},
        {"a task that continues itself", {continuing("A", "A")}, "A", {"A"}},
        {"an unknown id that nobody continues", {task("A")}, "ghost", {}},
        {"an unknown id that someone continues", {continuing("B", "ghost"), continuing("C", "B")}, "ghost", {"B", "C"}},
        {"a link to a missing task stops the walk back", {continuing("B", "gone")}, "B", {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = storeWith(c.tasks);
        EXPECT_EQ(chain(s.days().activityLog(c.from)), c.chain);
    }
}

TEST_F(TaskTotalsTest, ActivityLogRowsCountEverythingLoaded)
{
    TaskModel a = continuing("A", std::nullopt);
    // 23:30 at two hours behind UTC is 01:30 on the next day, so the date must be converted and
    // not cut from the text.
    a.createdAt = QStringLiteral("2024-04-30T23:30:00-02:00"); // 1 May in UTC
    TaskModel b = continuing("B", "A");
    b.createdAt = QStringLiteral("2024-05-02 at nine");
    const QList<TimeEntry> entries{finished("e1", "A", QStringLiteral("2024-03-01T09:00:00.000Z"),
                                            QStringLiteral("2024-03-01T10:00:00.000Z"), 3'600'000),
                                   finished("e2", "A", QStringLiteral("2024-05-02T11:00:00.000Z"), std::nullopt,
                                            std::nullopt), // running: to the wall clock
                                   finished("e3", "B", QStringLiteral("2024-05-02T11:59:00.000Z"),
                                            QStringLiteral("2024-05-02T11:59:30.000Z"), std::nullopt)};
    // s1 leads to A, s2 leaves A for B, s3 names A on both sides and s4 concerns neither task.
    const QList<SwitchLog> logs{
        {QStringLiteral("s1"), std::nullopt, QStringLiteral("A"), QStringLiteral("t"), {}, QStringLiteral("manual")},
        {QStringLiteral("s2"),
         QStringLiteral("A"),
         QStringLiteral("B"),
         QStringLiteral("t"),
         {},
         QStringLiteral("manual")},
        {QStringLiteral("s3"),
         QStringLiteral("A"),
         QStringLiteral("A"),
         QStringLiteral("t"),
         {},
         QStringLiteral("manual")},
        {QStringLiteral("s4"),
         QStringLiteral("X"),
         QStringLiteral("Y"),
         QStringLiteral("t"),
         {},
         QStringLiteral("manual")}};
    Store& s = storeWith({a, b}, entries, logs);
    tick.setNow(QDateTime::fromString(QStringLiteral("2024-05-02T11:00:00Z"), Qt::ISODate)); // not used by the log

    const QList<TaskLogEntry> rows = s.days().activityLog(QStringLiteral("B"));
    // Guards the indexing below, which would be out of range if a row were missing.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].task, a);
    EXPECT_EQ(rows[0].date, QStringLiteral("2024-05-01"));
    // e1 counts although it lies in March, outside the viewed day. e2 runs from 11:00 to 12:00 on
    // the wall clock, while the shared clock at 11:00 would have added nothing.
    EXPECT_EQ(rows[0].totalMs, 3'600'000 + 3'600'000);
    EXPECT_EQ(rows[0].switchCount, 3) << "to A, from A, and A to itself once";
    EXPECT_EQ(rows[1].date, QStringLiteral("2024-05-02")) << "first ten characters of an unreadable createdAt";
    // e3 has no stored duration, so its 30 s come from end minus start.
    EXPECT_EQ(rows[1].totalMs, 30'000);
    EXPECT_EQ(rows[1].switchCount, 1);
}

// B1 and B2 both continue A, and the later one in the list takes the place. B1 keeps its own entry
// as a key because C continues it.
TEST_F(TaskTotalsTest, SuccessorMapKeepsTheLastContinuation)
{
    Store& s = storeWith({task("A"), continuing("B1", "A"), continuing("C", "B1"), continuing("B2", "A")});
    const QHash<QString, QString> expected{{"A", "B2"}, {"B1", "C"}};
    EXPECT_EQ(s.days().successorMap(), expected);
}

} // namespace
