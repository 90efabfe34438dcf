/*
 * Checks the lists the store derives from its records: the entries and switch logs of the viewed
 * days, the tasks to show, the active task and the lookups by id. The tests write records as JSON
 * into the settings, build a store over them, choose the viewed days or a project filter,
 * recompute, and compare ids in order. The final test instead runs a long mix of store operations
 * and compares the lists each one leaves behind with those of a full rebuild.
 */
#include "StoreFixture.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"
#include <QRandomGenerator>

namespace {

class DerivedListsTest : public StoreFixture
{
protected:
    // The records must be written before makeStore, so that the new store starts from them. All
    // three keys are written on each call, an omitted argument as an empty array, so a test that
    // calls this repeatedly carries no records over from its previous case.
    Store& storeWith(const QList<TaskModel>& tasks, const QList<TimeEntry>& entries = {},
                     const QList<SwitchLog>& logs = {})
    {
        put(SettingsKeys::tasks, toJsonArray(tasks));
        put(SettingsKeys::timeEntries, toJsonArray(entries));
        put(SettingsKeys::switchLogs, toJsonArray(logs));
        return makeStore(); // "now" is 2024-05-02 12:00 UTC
    }

    // Leaving out the last day clears the end date, so a range from an earlier call does not
    // linger. The recompute comes after both setters, so the lists are built from the complete
    // choice of days.
    void view(Store& s, const QString& first, const std::optional<QString>& last = std::nullopt)
    {
        s.days().setCurrentDate(first);
        s.days().setEndDate(last);
        s.recomputeDerived();
    }
};

// Both are relative to the fixture's clock and serve as a task's updatedAt as well as an entry's
// start.
const QString yesterday = QStringLiteral("2024-05-01T09:00:00.000Z");
const QString today = QStringLiteral("2024-05-02T09:00:00.000Z");

TEST_F(DerivedListsTest, EntriesBelongToTheDayTheyStart)
{
    TimeEntry late = entry(QStringLiteral("late"), QStringLiteral("A"), QStringLiteral("2024-05-01T23:30:00.000Z"));
    // Not a readable timestamp, yet the entry is expected on the 2nd, the day its first ten
    // characters spell.
    TimeEntry odd = entry(QStringLiteral("odd"), QStringLiteral("A"), QStringLiteral("2024-05-02 garbage"));
    TimeEntry mixed = entry(QStringLiteral("offset"), QStringLiteral("A"),
                            QStringLiteral("2024-05-02T01:30:00+02:00")); // 23:30Z on the 1st
    Store& s = storeWith({task(QStringLiteral("A"))}, {late, odd, mixed});
    // Read without calling view() first: a new store already shows the clock's day.
    EXPECT_EQ(ids(s.days().dateEntries()), QStringList({QStringLiteral("odd")}));
    view(s, QStringLiteral("2024-05-01"));
    EXPECT_EQ(ids(s.days().dateEntries()), QStringList({QStringLiteral("late"), QStringLiteral("offset")}));
}

TEST_F(DerivedListsTest, RangeIncludesBothEndDaysAndSwitchLogsFollowTheSameRule)
{
    // The entries sit one millisecond apart around the edges of May 1st to 7th: e0 ends April and
    // e8 opens the 8th, so both fall out, while e1 and e7 are the first and last instants inside.
    const QList<TimeEntry> entries{
        entry(QStringLiteral("e0"), QStringLiteral("A"), QStringLiteral("2024-04-30T23:59:59.999Z")),
        entry(QStringLiteral("e1"), QStringLiteral("A"), QStringLiteral("2024-05-01T00:00:00.000Z")),
        entry(QStringLiteral("e7"), QStringLiteral("A"), QStringLiteral("2024-05-07T23:59:59.999Z")),
        entry(QStringLiteral("e8"), QStringLiteral("A"), QStringLiteral("2024-05-08T00:00:00.000Z"))};
    const QList<SwitchLog> logs{{QStringLiteral("s1"),
                                 {},
                                 QStringLiteral("A"),
                                 QStringLiteral("2024-05-03T10:00:00Z"),
                                 {},
                                 QStringLiteral("manual")},
                                {QStringLiteral("s2"),
                                 {},
                                 QStringLiteral("A"),
                                 QStringLiteral("2024-05-09T10:00:00Z"),
                                 {},
                                 QStringLiteral("manual")}};
    Store& s = storeWith({task(QStringLiteral("A"))}, entries, logs);
    view(s, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-07"));
    EXPECT_EQ(ids(s.days().dateEntries()), QStringList({QStringLiteral("e1"), QStringLiteral("e7")}));
    ASSERT_EQ(s.days().dateSwitchLogs().size(), 1);
    EXPECT_EQ(s.days().dateSwitchLogs().first().id, QStringLiteral("s1"));
}

TEST_F(DerivedListsTest, ShowRule)
{
    struct Case
    {
        const char* name;
        QList<TaskModel> tasks;
        QList<TimeEntry> entries;
        QString viewed;
        QStringList shown;
    };
    // A week past the clock's now. In the done-task row it also shows that running tasks go first
    // even when the done one has the later updatedAt.
    const QString future = QStringLiteral("2024-05-09T09:00:00.000Z");
    // In the row with two running tasks the order must come from the instants: as text,
    // "08:00:00Z" sorts after "08:00:00.500Z" because 'Z' is greater than '.', which would put R1
    // first if the later one leads.
    const QList<Case> cases = {
        {"open task untouched since yesterday, no entry today: hidden",
         {task(QStringLiteral("A"), yesterday)},
         {},
         QStringLiteral("2024-05-02"),
         {}},
        {"open task updated today: shown without an entry",
         {task(QStringLiteral("A"), today)},
         {},
         QStringLiteral("2024-05-02"),
         {QStringLiteral("A")}},
        {"open task updated in the future: shown",
         {task(QStringLiteral("A"), future)},
         {},
         QStringLiteral("2024-05-02"),
         {QStringLiteral("A")}},
        {"yesterday viewed: only tasks with an entry yesterday, open or done",
         {task(QStringLiteral("A"), today), task(QStringLiteral("B"), yesterday, false, QStringLiteral("done"))},
         {entry(QStringLiteral("e"), QStringLiteral("B"), yesterday)},
         QStringLiteral("2024-05-01"),
         {QStringLiteral("B")}},
        {"done task with an entry today comes after running tasks",
         {task(QStringLiteral("D"), future, false, QStringLiteral("done")), task(QStringLiteral("R"), yesterday, true)},
         {entry(QStringLiteral("e1"), QStringLiteral("D"), today),
          entry(QStringLiteral("e2"), QStringLiteral("R"), today)},
         QStringLiteral("2024-05-02"),
         {QStringLiteral("R"), QStringLiteral("D")}},
        {"two running tasks: the later updatedAt first",
         {task(QStringLiteral("R1"), QStringLiteral("2024-05-02T08:00:00Z"), true),
          task(QStringLiteral("R2"), QStringLiteral("2024-05-02T08:00:00.500Z"), true)},
         {},
         QStringLiteral("2024-05-02"),
         {QStringLiteral("R2"), QStringLiteral("R1")}},
        {"equal updatedAt keeps store order",
         {task(QStringLiteral("X"), today), task(QStringLiteral("Y"), today), task(QStringLiteral("Z"), today)},
         {},
         QStringLiteral("2024-05-02"),
         {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}},
        {"no tasks at all", {}, {}, QStringLiteral("2024-05-02"), {}},
    };
    for (const Case& c : cases) {
        Store& s = storeWith(c.tasks, c.entries);
        view(s, c.viewed);
        EXPECT_EQ(ids(s.days().tasksToShow()), c.shown) << c.name;
    }
}

TEST_F(DerivedListsTest, ActiveTaskAndLookups)
{
    // Shares its id with the first task, so the four records give three keys in the lookup, and
    // the copy later in the list is the one kept.
    TaskModel dupe = task(QStringLiteral("A"), today);
    dupe.title = QStringLiteral("later copy");
    Store& s = storeWith({task(QStringLiteral("A"), today), task(QStringLiteral("R1"), today, true),
                          task(QStringLiteral("R2"), today, true), dupe});
    ASSERT_TRUE(s.activeTask());
    // Two tasks are running; the active one is the first in store order.
    EXPECT_EQ(s.activeTask()->id, QStringLiteral("R1"));
    EXPECT_EQ(s.tasksById().size(), 3);
    EXPECT_EQ(s.tasksById().value(QStringLiteral("A")).title, QStringLiteral("later copy"));

    Store& empty = storeWith({});
    EXPECT_FALSE(empty.activeTask());
    EXPECT_TRUE(empty.tasksById().isEmpty());
    EXPECT_TRUE(empty.tagsById().isEmpty());
}

// The three tasks were all updated today, so each would be shown without a filter, and differences
// between the rows come from the filter alone. A tag that no task carries gives an empty list
// rather than falling back to all tasks.
TEST_F(DerivedListsTest, ProjectFilter)
{
    TaskModel tagged = task(QStringLiteral("T"), today);
    tagged.tagId = QStringLiteral("P1");
    TaskModel other = task(QStringLiteral("O"), today);
    other.tagId = QStringLiteral("P2");
    Store& s = storeWith({tagged, other, task(QStringLiteral("U"), today)});
    struct Case
    {
        ProjectFilter filter;
        QStringList shown;
    };
    const Case cases[] = {
        {ProjectFilter::all(), {QStringLiteral("T"), QStringLiteral("O"), QStringLiteral("U")}},
        {ProjectFilter::unassigned(), {QStringLiteral("U")}},
        {ProjectFilter::tag(QStringLiteral("P1")), {QStringLiteral("T")}},
        {ProjectFilter::tag(QStringLiteral("gone")), {}},
    };
    for (const Case& c : cases) {
        s.days().setProjectFilter(c.filter);
        s.recomputeDerived();
        EXPECT_EQ(ids(s.days().tasksToShow()), c.shown);
    }
}

// No record changes between building the store and the recompute, yet six signals are expected,
// three from the records and three from the viewed days. They announce an assignment, not a
// difference, and a list assigned twice in one pass would push the count above six.
TEST_F(DerivedListsTest, EveryRecomputeAssignsEachListOnce)
{
    Store& s = storeWith({task(QStringLiteral("A"), today)});
    int count = 0;
    for (auto signal :
         {&StoreRecords::tasksByIdChanged, &StoreRecords::tagsByIdChanged, &StoreRecords::activeTaskChanged})
        QObject::connect(&s.records(), signal, [&count] { ++count; });
    for (auto signal :
         {&ViewedDays::dateEntriesChanged, &ViewedDays::dateSwitchLogsChanged, &ViewedDays::tasksToShowChanged})
        QObject::connect(&s.days(), signal, [&count] { ++count; });
    s.recomputeDerived();
    EXPECT_EQ(count, 6);
}

} // namespace

namespace {

// Keeps the order of the records, so comparing two results checks the order as well as the
// membership.
QStringList idList(const auto& records)
{
    QStringList ids;
    for (const auto& r : records)
        ids << r.id;
    return ids;
}

// The lists an operation brings up to date from the records it touched are the
// lists a rebuild from every record gives, after any run of operations.
TEST_F(DerivedListsTest, UpdatedListsEqualRebuiltListsAfterAnyRunOfOperations)
{
    QList<TaskModel> tasks;
    QList<TimeEntry> entries;
    // Every third task is done, and the dates alternate between May 1st and 2nd. Each task gets
    // one entry, started an hour before the task's updatedAt.
    for (int i = 0; i < 30; ++i) {
        tasks << task(QStringLiteral("T%1").arg(i), QStringLiteral("2024-05-0%1T08:00:00.000Z").arg(1 + i % 2), false,
                      i % 3 ? QStringLiteral("open") : QStringLiteral("done"));
        entries << entry(QStringLiteral("E%1").arg(i), tasks.last().id,
                         QStringLiteral("2024-05-0%1T07:00:00.000Z").arg(1 + i % 2));
    }
    put(SettingsKeys::tasks, toJsonArray(tasks));
    put(SettingsKeys::timeEntries, toJsonArray(entries));
    Store& s = makeStore();
    // The fixed seed repeats the same choices on each run, so a failing step number can be reached
    // again.
    QRandomGenerator random(3);
    for (int step = 0; step < 400; ++step) {
        // Steps average about two hours, so 400 of them carry the clock across roughly a month.
        clock.advance(std::chrono::minutes(1 + random.bounded(240))); // days roll over now and then
        const QList<TaskModel>& all = s.tasks();
        // A copy of the id, because the operation below may delete the task it came from.
        const QString some = all[random.bounded(int(all.size()))].id;
        switch (random.bounded(9)) {
        case 0: s.lifecycle().startTask(QStringLiteral("New %1").arg(step)); break;
        case 1:
        case 2: s.lifecycle().switchTo(some); break;
        case 3: s.lifecycle().stopActive(some); break;
        case 4: s.lifecycle().completeTask(some); break;
        case 5:
            // Keeps the task list from running empty, since the next step has to pick an id from
            // it.
            if (all.size() > 20)
                s.lifecycle().deleteTask(some);
            break;
        // Moves the viewed day back by one or two, so that operations also run while a day other
        // than today is shown.
        case 6: s.days().stepDay(-1 - int(random.bounded(2))); break;
        case 7: s.projects().assignTag(some, s.projects().createTag(QStringLiteral("P"))); break;
        case 8:
            if (!s.switchLogs().isEmpty())
                s.lifecycle().setSwitchReason(s.switchLogs().last().id, QStringLiteral("why"));
            break;
        }
        SCOPED_TRACE(testing::Message() << "step " << step);
        // Taken before the recompute below, which replaces the lists the operation left.
        const QStringList shown = idList(s.days().tasksToShow()), dated = idList(s.days().dateEntries()),
                          logs = idList(s.days().dateSwitchLogs());
        const auto active = s.activeTask();
        const QList<TimeEntry> datedEntries = s.days().dateEntries();
        // Looks up each current task by id. An id absent from the lookup yields a default
        // TaskModel, so a task the operation failed to add would differ from its rebuilt value.
        const auto byIdNow = [&s] {
            QHash<QString, TaskModel> byId;
            for (const TaskModel& t : s.tasks())
                byId.insert(t.id, s.tasksById().value(t.id));
            return byId;
        };
        const QHash<QString, TaskModel> byId = byIdNow();
        s.days().setProjectFilter(s.days().projectFilter()); // the next recompute reads everything
        s.recomputeDerived();
        // ASSERT ends the test at the first difference. When the lists agree, the next operation
        // starts from rebuilt lists, so a mismatch points to the step named in the trace.
        ASSERT_EQ(idList(s.days().tasksToShow()), shown);
        ASSERT_EQ(s.days().dateEntries(), datedEntries);
        ASSERT_EQ(idList(s.days().dateSwitchLogs()), logs);
        ASSERT_EQ(s.activeTask(), active);
        ASSERT_EQ(byIdNow(), byId);
        ASSERT_EQ(idList(s.days().dateEntries()), dated);
    }
}

} // namespace
