/*
 * Runs the store's task operations (start, switch, stop, complete, delete, set a reason) and
 * checks each change where it lands: the lists in memory, the stored settings, the recorded write
 * events and the queued requests. Many tests are tables whose rows open a store in a given state,
 * act once and compare the results. Expected requests are written as text templates, and their
 * placeholders can be filled only after the operation, because it makes the new ids itself. The
 * rest cover the limits: guards that must leave no trace, title cutting, the return to today's
 * view, the shared clock, odd durations and a restart.
 */
#include "store/TaskLifecycle.h"
#include "SyncedStoreFixture.h"
#include "store/StoreProjects.h"
#include "store/ViewedDays.h"
#include "support/ViewedTotal.h"

#include <functional>

namespace {

// Adds two builders of expected values to the fixture, which supplies the store, the recorder and
// the clocks used below.
class TaskLifecycleTest : public SyncedStoreFixture
{
protected:
    // Fills in the ids the store made for the newest task, entry and switch record.
    QStringList expand(QStringList lines, const QString& taskId = {}) const
    {
        // Call this after the operation: {entry} and {log} take the id of the last list element,
        // so they fit only an operation that appended at most one of each. {task} has to be passed
        // in, and without it the placeholder turns into an empty text.
        for (QString& line : lines) {
            line.replace(QStringLiteral("{now}"), stamp());
            line.replace(QStringLiteral("{task}"), taskId);
            // last() must not be called on an empty list, and deleting the running task does leave
            // no entries at all.
            if (!synced->timeEntries().isEmpty())
                line.replace(QStringLiteral("{entry}"), synced->timeEntries().last().id);
            if (!synced->switchLogs().isEmpty())
                line.replace(QStringLiteral("{log}"), synced->switchLogs().last().id);
        }
        return lines;
    }

    // Builds the event list of one save: {tasks, timeEntries} gives begin, set tasks, set
    // timeEntries, commit. Lists compare in order, so the keys must be given in the order they are
    // written. No keys gives begin and commit alone, which is what an operation that saves nothing
    // inside a transaction looks like.
    static QStringList oneTransaction(const QStringList& keys)
    {
        QStringList events{QStringLiteral("begin")};
        for (const QString& key : keys)
            events << QStringLiteral("set ") + key;
        events << QStringLiteral("commit");
        return events;
    }
};

// Starting times for open entries. The tests act at 12:00, so an entry open since eight closes
// with 4 h = 14,400,000 ms and one open since nine with 3 h = 10,800,000 ms.
const QString eight = QStringLiteral("2024-05-02T08:00:00.000Z");
const QString nine = QStringLiteral("2024-05-02T09:00:00.000Z");

// A start while none, one or two tasks run: what the arrays, the file and the outbox receive.
TEST_F(TaskLifecycleTest, StartTaskStopsWhateverRunsThenCreatesTaskEntryAndSwitchRecord)
{
    // One row: the state to open with, then what must hold after the start.
    struct Case
    {
        const char* name;
        QList<TaskModel> tasks;
        QList<TimeEntry> entries;
        QStringList stopped; // idle afterwards, with updatedAt = now
        QStringList ops;
    };
    // arg() replaces every %1 at once, so one number fills both colorIndex and sortOrder. That
    // works only while fewer than twelve tasks exist, since the colour wraps there and the sort
    // order does not. Requests are compared as text, so the keys must stay in alphabetical order.
    const QString postTask = QStringLiteral(
        R"(POST /tasks {"colorIndex":%1,"completedAt":null,"createdAt":"{now}","id":"{task}","isActive":true,)"
        R"("previousTaskId":null,"sortOrder":%1,"status":"open","tagId":null,"title":"Write the report","updatedAt":"{now}"})");
    const QString postEntry = QStringLiteral(
        R"(POST /time-entries {"createdAt":"{now}","durationMs":null,"endedAt":null,"id":"{entry}","startedAt":"{now}","taskId":"{task}"})");
    const QString postLog = QStringLiteral(
        R"(POST /switch-logs {"fromTaskId":null,"id":"{log}","reason":null,"source":"manual","switchedAt":"{now}","toTaskId":"{task}"})");
    const QString patch = QStringLiteral(R"(PATCH /tasks/%1 {"isActive":false,"updatedAt":"{now}"})");
    // Takes two arg() calls in a row: the first fills %1 with the entry id, the second fills the
    // remaining %2 with the duration.
    const QString close = QStringLiteral(R"(PATCH /time-entries/%1 {"durationMs":%2,"endedAt":"{now}"})");

    // The order within ops is part of the check: first every stopped task, then every closed
    // entry, then the new task, its entry and its switch record. In the last row EB is closed
    // already and B is idle, so neither gets a request. The new task there is the fourth, which
    // makes its sort order 3.
    const Case cases[] = {
        {"nothing running", {task("A")}, {}, {}, {postTask.arg(1), postEntry, postLog}},
        {"A running",
         {running("A")},
         {entry("EA", "A", eight)},
         {"A"},
         {patch.arg("A"), close.arg("EA").arg(4 * 3600 * 1000), postTask.arg(1), postEntry, postLog}},
        {"A and C running, B idle",
         {running("A"), task("B"), running("C")},
         {entry("EA", "A", eight), entry("EC", "C", nine), closedEntry("EB", "B", eight, nine, 3'600'000)},
         {"A", "C"},
         {patch.arg("A"), patch.arg("C"), close.arg("EA").arg(4 * 3600 * 1000), close.arg("EC").arg(3 * 3600 * 1000),
          postTask.arg(3), postEntry, postLog}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State must not carry over between rows: the list sizes and the single outbox write below
        // are counted for this row alone.
        Store& s = openWith(c.tasks, c.entries);
        const auto id = s.lifecycle().startTask(QStringLiteral("Write the report"));
        // Stops the test here on failure, because the id is dereferenced below and reading an
        // empty optional is undefined.
        ASSERT_TRUE(id);

        const TaskModel& created = s.tasks().last();
        EXPECT_EQ(created.id, *id);
        // 36 characters is the length of a UUID with hyphens and without braces. The next check
        // wants its letters in upper case.
        EXPECT_EQ(created.id.size(), 36);
        EXPECT_EQ(created.id, created.id.toUpper());
        EXPECT_TRUE(created.isActive);
        EXPECT_EQ(created.createdAt, stamp());
        EXPECT_EQ(s.tasks().size(), c.tasks.size() + 1);
        // first(n) leaves out the new task, which was appended at the end.
        for (const TaskModel& t : s.tasks().first(c.tasks.size())) {
            EXPECT_FALSE(t.isActive) << t.id.toStdString();
            // Comparing two booleans checks both directions: a stopped task carries the current
            // time, and a task that was idle before, such as B, must not have been touched.
            EXPECT_EQ(t.updatedAt == stamp(), c.stopped.contains(t.id)) << t.id.toStdString();
        }
        const TimeEntry& opened = s.timeEntries().last();
        EXPECT_EQ(opened.taskId, *id);
        EXPECT_EQ(opened.startedAt, stamp());
        EXPECT_FALSE(opened.endedAt);
        const SwitchLog& log = s.switchLogs().last();
        EXPECT_EQ(log.toTaskId, *id);
        EXPECT_FALSE(log.fromTaskId) << "a start never records where it came from";

        // One begin and commit pair around all three keys means the new task, its entry and its
        // switch record are written as a unit. A second pair would show up here as extra events.
        EXPECT_EQ(recorder->takeEvents(),
                  oneTransaction({SettingsKeys::tasks, SettingsKeys::timeEntries, SettingsKeys::switchLogs}));
        // Reads the stored lists back and decodes them, so a change made in memory but left out of
        // the save fails here.
        EXPECT_EQ(stored<TaskModel>(SettingsKeys::tasks), s.tasks());
        EXPECT_EQ(stored<TimeEntry>(SettingsKeys::timeEntries), s.timeEntries());
        EXPECT_EQ(stored<SwitchLog>(SettingsKeys::switchLogs), s.switchLogs());
        ASSERT_TRUE(s.activeTask());
        EXPECT_EQ(s.activeTask()->id, *id);
        // The new task is last in tasks() but must come first on the page.
        EXPECT_EQ(s.days().tasksToShow().first().id, *id);
        EXPECT_EQ(queued(), expand(c.ops, *id));
        EXPECT_EQ(outboxWrites(), 1u) << "one write of the outbox file for the whole change";
        // Eight seconds after the operation's time of 12:00:00.
        EXPECT_EQ(suppression->suppressUntil(), at("2024-05-02T12:00:08.000Z"));
    }
}

// Resuming an idle task and reopening a done one send the same PATCH, with completedAt null and
// status open, so one template serves each row. No task is created, but a new entry and a switch
// record are.
TEST_F(TaskLifecycleTest, SwitchToResumesOrReopensAndRecordsTheTaskItCameFrom)
{
    struct Case
    {
        const char* name;
        QList<TaskModel> tasks;
        QList<TimeEntry> entries;
        // Task the switch record must name as its origin, or empty when nothing ran.
        std::optional<QString> from;
        QStringList ops;
    };
    // Status and completion time are both set, so the row shows that switching clears the two
    // together.
    TaskModel done = task("B", eight, false, QStringLiteral("done"));
    done.completedAt = eight;
    const QString resume =
        QStringLiteral(R"(PATCH /tasks/B {"completedAt":null,"isActive":true,"status":"open","updatedAt":"{now}"})");
    const QString postEntry = QStringLiteral(
        R"(POST /time-entries {"createdAt":"{now}","durationMs":null,"endedAt":null,"id":"{entry}","startedAt":"{now}","taskId":"B"})");
    // %1 receives raw JSON: null without quotes, or an id that brings its own quotes, as in "A".
    const QString postLog = QStringLiteral(
        R"(POST /switch-logs {"fromTaskId":%1,"id":"{log}","reason":null,"source":"manual","switchedAt":"{now}","toTaskId":"B"})");
    const QString patch = QStringLiteral(R"(PATCH /tasks/%1 {"isActive":false,"updatedAt":"{now}"})");
    const QString close = QStringLiteral(R"(PATCH /time-entries/%1 {"durationMs":%2,"endedAt":"{now}"})");

    // Stopping comes before resuming in each row where something runs. In the last row both A and
    // C are stopped, yet only one can be recorded as the origin: C, which is later both in the
    // list and by its start time.
    const Case cases[] = {
        {"idle B, nothing running", {task("A"), task("B")}, {}, std::nullopt, {resume, postEntry, postLog.arg("null")}},
        {"idle B while A runs",
         {running("A"), task("B")},
         {entry("EA", "A", eight)},
         QStringLiteral("A"),
         {patch.arg("A"), close.arg("EA").arg(14'400'000), resume, postEntry, postLog.arg(R"("A")")}},
        {"done B while A runs",
         {running("A"), done},
         {entry("EA", "A", eight)},
         QStringLiteral("A"),
         {patch.arg("A"), close.arg("EA").arg(14'400'000), resume, postEntry, postLog.arg(R"("A")")}},
        {"A and C run: the later one is where it came from",
         {running("A"), task("B"), running("C")},
         {entry("EA", "A", eight), entry("EC", "C", nine)},
         QStringLiteral("C"),
         {patch.arg("A"), patch.arg("C"), close.arg("EA").arg(14'400'000), close.arg("EC").arg(10'800'000), resume,
          postEntry, postLog.arg(R"("C")")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = openWith(c.tasks, c.entries);
        s.lifecycle().switchTo(QStringLiteral("B"));

        const TaskModel b = s.tasksById().value(QStringLiteral("B"));
        EXPECT_TRUE(b.isActive);
        EXPECT_EQ(b.status, QStringLiteral("open"));
        EXPECT_FALSE(b.completedAt);
        EXPECT_EQ(b.updatedAt, stamp());
        // Exactly one task runs after a switch, even when two ran before it.
        EXPECT_EQ(s.lifecycle().activeTasks().size(), 1);
        EXPECT_EQ(s.switchLogs().last().fromTaskId, c.from);
        EXPECT_EQ(s.timeEntries().last().taskId, QStringLiteral("B"));
        EXPECT_EQ(recorder->takeEvents(),
                  oneTransaction({SettingsKeys::tasks, SettingsKeys::timeEntries, SettingsKeys::switchLogs}));
        EXPECT_EQ(stored<TaskModel>(SettingsKeys::tasks), s.tasks());
        EXPECT_EQ(s.activeTask()->id, QStringLiteral("B"));
        // No task id is passed because these templates spell out B and contain no {task}.
        EXPECT_EQ(queued(), expand(c.ops));
        EXPECT_EQ(outboxWrites(), 1u);
    }
}

// All rows share one starting state and differ only in the operation. Each states which keys are
// saved, which requests are queued and what the lists look like afterwards.
TEST_F(TaskLifecycleTest, StopCompleteDeleteAndReasonQueueTheirRequestsInOrder)
{
    // The act and check steps are functions, so a row can call an operation of its own and test
    // only what that operation touches.
    struct Case
    {
        const char* name;
        std::function<void(AppStore&)> act;
        QStringList saved;
        QStringList ops;
        std::function<void(AppStore&)> check;
    };
    // A has one closed and one open entry, so stopping or completing it must close EA and leave E0
    // as it was.
    const QList<TaskModel> tasks{running("A"), task("B")};
    const QList<TimeEntry> entries{closedEntry("E0", "A", QStringLiteral("2024-05-02T07:00:00.000Z"), eight, 3'600'000),
                                   entry("EA", "A", eight)};
    // A is the target of S1 and the origin of S2, which lets the delete rows tell the two roles
    // apart.
    const QList<SwitchLog> logs{switchLog("S1", std::nullopt, "A"), switchLog("S2", QStringLiteral("A"), "B")};
    const QString closeEA = QStringLiteral(R"(PATCH /time-entries/EA {"durationMs":14400000,"endedAt":"{now}"})");

    // The saved keys depend on the operation: completing idle B writes the tasks alone, while
    // completing A writes the entries too. Deleting A queues the closing of EA before the DELETE
    // and sends no PATCH for the task. Its entries and the record S1 leave the store without
    // requests of their own.
    const Case cases[] = {
        {"stop the running task",
         [](AppStore& s) { s.lifecycle().stopActive("A"); },
         {SettingsKeys::tasks, SettingsKeys::timeEntries},
         {R"(PATCH /tasks/A {"isActive":false,"updatedAt":"{now}"})", closeEA},
         [](AppStore& s) {
             EXPECT_FALSE(s.activeTask());
             // From 08:00 to 12:00 is 4 h, the same figure the queued request carries.
             EXPECT_EQ(s.timeEntries().at(1).durationMs, 14'400'000);
             EXPECT_EQ(s.timeEntries().at(0).endedAt, eight) << "an entry closed before keeps its end";
         }},
        {"complete the running task",
         [](AppStore& s) { s.lifecycle().completeTask("A"); },
         {SettingsKeys::tasks, SettingsKeys::timeEntries},
         {R"(PATCH /tasks/A {"completedAt":"{now}","isActive":false,"status":"done","updatedAt":"{now}"})", closeEA},
         [](AppStore& s) {
             EXPECT_EQ(s.tasks().first().status, QStringLiteral("done"));
             EXPECT_EQ(s.tasks().first().completedAt, stamp());
         }},
        {"complete an idle task",
         [](AppStore& s) { s.lifecycle().completeTask("B"); },
         {SettingsKeys::tasks},
         {R"(PATCH /tasks/B {"completedAt":"{now}","isActive":false,"status":"done","updatedAt":"{now}"})"},
         [](AppStore& s) { EXPECT_EQ(s.activeTask()->id, QStringLiteral("A")); }},
        {"delete the running task",
         [](AppStore& s) { s.lifecycle().deleteTask("A"); },
         {SettingsKeys::tasks, SettingsKeys::timeEntries, SettingsKeys::switchLogs},
         {closeEA, "DELETE /tasks/A"},
         [](AppStore& s) {
             EXPECT_EQ(s.tasks().size(), 1);
             EXPECT_TRUE(s.timeEntries().isEmpty());
             // A failed ASSERT leaves only this lambda, so the comparisons after c.check still
             // run. It guards first(), which needs a list that is not empty.
             ASSERT_EQ(s.switchLogs().size(), 1) << "the record that leads to A goes, the one from A stays";
             EXPECT_EQ(s.switchLogs().first().id, QStringLiteral("S2"));
             EXPECT_FALSE(s.activeTask());
         }},
        {"delete an idle task",
         [](AppStore& s) { s.lifecycle().deleteTask("B"); },
         // B has no entries in memory; any it has in the file's unread history go too
         {SettingsKeys::tasks, SettingsKeys::timeEntries, SettingsKeys::switchLogs},
         {"DELETE /tasks/B"},
         [](AppStore& s) { EXPECT_EQ(s.switchLogs().size(), 1); }},
        {"an empty reason stays an empty text",
         [](AppStore& s) { s.lifecycle().setSwitchReason("S2", QString()); },
         {SettingsKeys::switchLogs},
         {R"(PATCH /switch-logs/S2 {"reason":""})"},
         [](AppStore& s) { EXPECT_EQ(s.switchLogs().at(1).reason, std::optional(QString())); }},
        {"a reason is stored untrimmed",
         [](AppStore& s) { s.lifecycle().setSwitchReason("S1", "  call came in "); },
         {SettingsKeys::switchLogs},
         {R"(PATCH /switch-logs/S1 {"reason":"  call came in "})"},
         [](AppStore& s) { EXPECT_EQ(s.switchLogs().at(0).reason, QStringLiteral("  call came in ")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = openWith(tasks, entries, logs);
        c.act(s);
        c.check(s);
        // The keys must match exactly, so saving a collection that the row does not list fails as
        // well.
        EXPECT_EQ(recorder->takeEvents(), oneTransaction(c.saved));
        EXPECT_EQ(stored<TaskModel>(SettingsKeys::tasks), s.tasks());
        EXPECT_EQ(stored<TimeEntry>(SettingsKeys::timeEntries), s.timeEntries());
        EXPECT_EQ(stored<SwitchLog>(SettingsKeys::switchLogs), s.switchLogs());
        EXPECT_EQ(queued(), expand(c.ops));
        EXPECT_EQ(outboxWrites(), 1u);
        EXPECT_EQ(suppression->suppressUntil(), at("2024-05-02T12:00:08.000Z"));
    }
}

// Each row asks for something the operation has to refuse. Refusal must be complete: no data, no
// events, no requests, no moved clock and no signals.
TEST_F(TaskLifecycleTest, AFailedGuardChangesNothingAtAll)
{
    struct Case
    {
        const char* name;
        std::function<void(AppStore&)> act;
    };
    // The white space title includes U+2003, a space outside ASCII, so trimming must know Unicode
    // spaces. Switching to the task that already runs counts as refused too, which keeps its open
    // entry in one piece.
    const Case cases[] = {
        {"a title of white space",
         [](AppStore& s) { EXPECT_FALSE(s.lifecycle().startTask(QStringLiteral(" \t\n\u2003 "))); }},
        {"an empty title", [](AppStore& s) { EXPECT_FALSE(s.lifecycle().startTask(QString())); }},
        {"switch to an unknown task", [](AppStore& s) { s.lifecycle().switchTo("nope"); }},
        {"switch to the running task", [](AppStore& s) { s.lifecycle().switchTo("A"); }},
        {"stop an idle task", [](AppStore& s) { s.lifecycle().stopActive("B"); }},
        {"stop an unknown task", [](AppStore& s) { s.lifecycle().stopActive("nope"); }},
        {"complete an unknown task", [](AppStore& s) { s.lifecycle().completeTask("nope"); }},
        {"delete an unknown task", [](AppStore& s) { s.lifecycle().deleteTask("nope"); }},
        {"reason for an unknown switch record", [](AppStore& s) { s.lifecycle().setSwitchReason("nope", "x"); }},
        {"assign an unknown task", [](AppStore& s) { s.projects().assignTag("nope", QStringLiteral("P")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A running task, an open entry and a switch record are present, so an unwanted change has
        // something to hit.
        Store& s = openWith({running("A"), task("B")}, {entry("EA", "A", eight)}, {switchLog("S1", std::nullopt, "A")});
        // These are copies taken before the operation. References into the store would follow a
        // change and the comparison would prove nothing.
        const QList<TaskModel> tasksBefore = s.tasks();
        const QList<TimeEntry> entriesBefore = s.timeEntries();
        const QList<SwitchLog> logsBefore = s.switchLogs();
        const QDateTime tickBefore = tick.now();
        // The spies are created after the store is opened and before the operation, so they count
        // only the signals it sends.
        QSignalSpy tasksSpy(&s.records(), &StoreRecords::tasksChanged);
        QSignalSpy entriesSpy(&s.records(), &StoreRecords::timeEntriesChanged);
        QSignalSpy recomputeSpy(&s.days(), &ViewedDays::dateEntriesChanged);
        QSignalSpy viewSpy(&s.days(), &ViewedDays::currentDateChanged);

        c.act(s);

        EXPECT_EQ(s.tasks(), tasksBefore);
        EXPECT_EQ(s.timeEntries(), entriesBefore);
        EXPECT_EQ(s.switchLogs(), logsBefore);
        // Not even an empty begin and commit pair may appear, so the guard has to act before a
        // transaction is opened.
        EXPECT_TRUE(recorder->takeEvents().isEmpty());
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_EQ(outboxWrites(), 0u);
        // An invalid time means that no suppression was started.
        EXPECT_FALSE(suppression->suppressUntil().isValid());
        EXPECT_EQ(tick.now(), tickBefore);
        // Counts cannot be negative, so a sum of zero means that each spy stayed silent.
        EXPECT_EQ(tasksSpy.count() + entriesSpy.count() + recomputeSpy.count() + viewSpy.count(), 0);
    }
}

TEST_F(TaskLifecycleTest, TitlesAreTrimmedAndCut)
{
    Store& s = open();
    // startTask runs before value() looks up its result, so the lookup already finds the new task.
    EXPECT_EQ(s.tasksById().value(*s.lifecycle().startTask(QStringLiteral("  Email \n"))).title,
              QStringLiteral("Email"));
    // The limit is 500 UTF-16 units, and 600 letters are cut to exactly that.
    EXPECT_EQ(s.tasksById().value(*s.lifecycle().startTask(QString(600, u'x'))).title, QString(500, u'x'));
    // The emoji takes two UTF-16 units, the 500th and 501st. A plain cut at 500 would keep half of
    // the pair, so the whole character is dropped and 499 letters remain.
    const QString emoji = QString(499, u'a') + QString::fromUtf8("😀") + QStringLiteral("tail");
    EXPECT_EQ(s.tasksById().value(*s.lifecycle().startTask(emoji)).title, QString(499, u'a'));
}

// The sort order is the number of tasks before the start and the colour is that number modulo 12:
// five tasks give 5 and 5, twelve give 12 and 0.
TEST_F(TaskLifecycleTest, SortOrderCountsTasksAndColourWrapsAtTwelve)
{
    QList<TaskModel> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << task(QString::number(i));
    // Inside this loop the name stored means the row's task list and hides the fixture function of
    // that name.
    for (const auto& [stored, sortOrder, colour] :
         {std::tuple{QList<TaskModel>{}, 0, 0}, std::tuple{twelve, 12, 0}, std::tuple{twelve.first(5), 5, 5}}) {
        Store& s = openWith(stored);
        const TaskModel t = s.tasksById().value(*s.lifecycle().startTask(QStringLiteral("next")));
        EXPECT_EQ(t.sortOrder, sortOrder);
        EXPECT_EQ(t.colorIndex, colour);
    }
}

// Starting and switching both show the current day as a single day afterwards, whatever was viewed
// before.
TEST_F(TaskLifecycleTest, StartAndSwitchBringAnEarlierDayOrARangeBackToToday)
{
    struct Case
    {
        const char* name;
        QString first;
        std::optional<QString> last;
        // Number of view signals expected. A range that starts today still gives 1, because
        // dropping its end changes the view though the first date stays. A past range changes both
        // dates and still gives only 1.
        int viewChanges;
    };
    const Case cases[] = {
        {"today", QStringLiteral("2024-05-02"), std::nullopt, 0},
        {"an earlier day", QStringLiteral("2024-04-20"), std::nullopt, 1},
        {"a range starting today", QStringLiteral("2024-05-02"), QStringLiteral("2024-05-08"), 1},
        {"a range in the past", QStringLiteral("2024-04-01"), QStringLiteral("2024-04-07"), 1},
    };
    for (const Case& c : cases) {
        for (bool viaSwitch : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (viaSwitch ? " (switch)" : " (start)"));
            Store& s = openWith({task("B")});
            // The view is set up and recomputed before the spy exists, so the signals of this
            // preparation are not counted.
            s.days().setCurrentDate(c.first);
            s.days().setEndDate(c.last);
            s.recomputeDerived();
            QSignalSpy viewSpy(&s.days(), &ViewedDays::currentDateChanged);
            if (viaSwitch)
                s.lifecycle().switchTo(QStringLiteral("B"));
            else
                s.lifecycle().startTask(QStringLiteral("new"));
            EXPECT_EQ(s.days().currentDate(), QStringLiteral("2024-05-02"));
            EXPECT_FALSE(s.days().endDate());
            EXPECT_EQ(viewSpy.count(), c.viewChanges);
            EXPECT_EQ(s.days().dateEntries().size(), 1) << "the new entry is on the page now shown";
        }
    }
}

// Fault: right after a start the shared clock still held the last tick (hours
// ago when nothing ran), so the new task's total showed negative until the next tick.
TEST_F(TaskLifecycleTest, TheSharedClockMovesToTheStartSoARunningTotalNeverStartsNegative)
{
    // The shared clock is five hours behind the wall clock at 12:00. If the start left it there,
    // the new total would be 07:00 minus 12:00, or -18,000,000 ms.
    tick.setNow(at("2024-05-02T07:00:00.000Z"));
    Store& s = openWith({task("B")});
    const QString id = *s.lifecycle().startTask(QStringLiteral("new"));
    EXPECT_EQ(tick.now(), at("2024-05-02T12:00:00.000Z"));
    EXPECT_EQ(viewedTotalMs(s, id, tick, clock.timeZone()), 0);

    clock.advance(std::chrono::seconds(90));
    tick.setNow(at("2024-05-02T06:00:00.000Z")); // stale again
    s.lifecycle().switchTo(QStringLiteral("B"));
    EXPECT_EQ(tick.now(), at("2024-05-02T12:01:30.000Z"));
    EXPECT_EQ(viewedTotalMs(s, QStringLiteral("B"), tick, clock.timeZone()), 0);
    // The first task's entry ran from 12:00:00 to 12:01:30 and is closed now, so its total no
    // longer depends on the shared clock.
    EXPECT_EQ(viewedTotalMs(s, id, tick, clock.timeZone()), 90'000);

    clock.advance(std::chrono::seconds(5));
    // A tick brings the shared clock to 12:01:35, five seconds after the switch.
    s.liveTicker().tick();
    EXPECT_EQ(viewedTotalMs(s, QStringLiteral("B"), tick, clock.timeZone()), 5'000);
}

TEST_F(TaskLifecycleTest, ClosingEntriesKeepsOddDurationsAsTheyCome)
{
    // One entry starts after the closing time, one has a start that cannot be read, and one
    // belongs to another task.
    const QList<TimeEntry> entries{entry("late", "A", QStringLiteral("2024-05-02T12:00:05.250Z")),
                                   entry("odd", "A", QStringLiteral("not a time")), entry("other", "B", eight)};
    Store& s = openWith({running("A"), task("B")}, entries);
    s.lifecycle().stopActive(QStringLiteral("A"));
    // 12:00:00.000 minus 12:00:05.250 is -5,250 ms.
    EXPECT_EQ(s.timeEntries().at(0).durationMs, -5'250) << "never clamped";
    EXPECT_EQ(s.timeEntries().at(1).endedAt, stamp());
    // Without a readable start no duration can be worked out, so it stays empty while the end is
    // still set.
    EXPECT_FALSE(s.timeEntries().at(1).durationMs);
    EXPECT_FALSE(s.timeEntries().at(2).endedAt) << "another task's entry stays open";
    // mid(1) skips the PATCH of the task itself, which is queued first.
    EXPECT_EQ(
        queued().mid(1),
        QStringList({QStringLiteral(R"(PATCH /time-entries/late {"durationMs":-5250,"endedAt":"%1"})").arg(stamp()),
                     QStringLiteral(R"(PATCH /time-entries/odd {"durationMs":null,"endedAt":"%1"})").arg(stamp())}));

    // An unreadable closing time closes nothing and writes nothing.
    recorder->takeEvents();
    // B's entry is still open, so a readable time would have closed it. The events of the stop
    // were taken just before, so the empty list below speaks for this call alone.
    s.lifecycle().closeOpenEntries(QStringLiteral("B"), QStringLiteral("yesterday-ish"));
    EXPECT_FALSE(s.timeEntries().at(2).endedAt);
    EXPECT_TRUE(recorder->takeEvents().isEmpty());
}

TEST_F(TaskLifecycleTest, HelpersSaveOnTheirOwnWhenCalledAlone)
{
    Store& s = openWith({running("A"), task("B"), running("C")}, {entry("EA", "A", eight), entry("EC", "C", nine)});
    EXPECT_EQ(s.lifecycle().activeTasks().size(), 2);
    // Stops both running tasks, closes their entries in the same transaction and returns the id of
    // the later one.
    EXPECT_EQ(s.lifecycle().deactivateAll(stamp()), QStringLiteral("C"));
    EXPECT_EQ(recorder->takeEvents(), oneTransaction({SettingsKeys::tasks, SettingsKeys::timeEntries}));
    EXPECT_TRUE(s.lifecycle().activeTasks().isEmpty());
    QStringList closed;
    for (const TimeEntry& e : s.timeEntries())
        if (e.endedAt == stamp())
            closed << e.id;
    // The extra parentheses are needed because the preprocessor would split the macro arguments at
    // the comma inside the braces.
    EXPECT_EQ(closed, (QStringList{QStringLiteral("EA"), QStringLiteral("EC")}));
    EXPECT_FALSE(s.lifecycle().deactivateAll(stamp())) << "nothing ran";
    // The second call still opens and commits a transaction but sets no key. This also shows that
    // takeEvents() empties the recorder.
    EXPECT_EQ(recorder->takeEvents(), oneTransaction({})) << "and nothing is written";
    EXPECT_TRUE(queued().isEmpty()) << "the helpers queue nothing themselves";
}

// Saves encode only from the first record an operation changed; a collection
// replaced as a whole (a pull) is encoded whole again.
TEST_F(TaskLifecycleTest, WhatIsStoredMatchesMemoryAfterEveryKindOfChange)
{
    Store& s = openWith({running("A"), task("B"), task("C")}, {entry("E0", "A", eight), entry("E1", "B", eight)},
                        {switchLog("S1", std::nullopt, "A")});
    // Captures the store by reference and decodes the stored lists anew on each call, so it can be
    // asked after every step. Tags are not part of it and are compared separately below.
    const auto storedMatches = [&] {
        return stored<TaskModel>(SettingsKeys::tasks) == s.tasks()
               && stored<TimeEntry>(SettingsKeys::timeEntries) == s.timeEntries()
               && stored<SwitchLog>(SettingsKeys::switchLogs) == s.switchLogs();
    };
    s.lifecycle().startTask(QStringLiteral("D"));
    EXPECT_TRUE(storedMatches());
    s.lifecycle().switchTo(QStringLiteral("B"));
    EXPECT_TRUE(storedMatches());
    // S1 is the first record while newer ones follow it, so this save has to reach back to the
    // start of the list.
    s.lifecycle().setSwitchReason(QStringLiteral("S1"), QStringLiteral("first"));
    EXPECT_TRUE(storedMatches());
    // Nothing is compared right after the replacement, because the stored entries catch up only
    // with the next save that includes them.
    s.records().replaceAll(QList<TimeEntry>{entry("P1", "A", nine), entry("P2", "C", nine)});
    s.lifecycle().stopActive(QStringLiteral("B")); // saves the entries, though none of B's was open
    EXPECT_TRUE(storedMatches()) << "the replaced entries are saved whole";
    s.lifecycle().completeTask(QStringLiteral("A"));
    EXPECT_TRUE(storedMatches());
    s.lifecycle().deleteTask(QStringLiteral("C"));
    EXPECT_TRUE(storedMatches());
    s.projects().assignTag(QStringLiteral("A"), QStringLiteral("P"));
    s.projects().createTag(QStringLiteral("P"));
    s.projects().deleteTag(QStringLiteral("P"));
    EXPECT_TRUE(storedMatches());
    EXPECT_EQ(stored<TagModel>(SettingsKeys::tags), s.tags());
    // A direct save of a whole list must report success and leave the stored entries equal to
    // those in memory.
    EXPECT_TRUE(s.save(SettingsKeys::timeEntries, s.timeEntries()));
    EXPECT_TRUE(storedMatches());
}

// Runs a short working day, opens the store a second time and checks that the state comes back
// from the file.
TEST_F(TaskLifecycleTest, ARestartReadsBackWhatTheOperationsWrote)
{
    {
        Store& s = open();
        const QString a = *s.lifecycle().startTask(QStringLiteral("A"));
        // Moving the clock gives each operation its own time, so the entries have real lengths.
        clock.advance(std::chrono::minutes(1));
        s.lifecycle().startTask(QStringLiteral("B"));
        clock.advance(std::chrono::minutes(1));
        s.lifecycle().switchTo(a);
        clock.advance(std::chrono::minutes(1));
        s.lifecycle().completeTask(a);
    }
    // Taken before the second open, so the count at the end covers only what the operations
    // queued.
    const QList<QString> before = queued();
    Store& s = open();
    ASSERT_EQ(s.tasks().size(), 2);
    EXPECT_EQ(s.tasks().at(0).status, QStringLiteral("done"));
    // Two starts and one switch open an entry and add a switch record each. Completing adds
    // neither.
    EXPECT_EQ(s.timeEntries().size(), 3);
    EXPECT_EQ(s.switchLogs().size(), 3);
    EXPECT_FALSE(s.activeTask());
    // The first start queues task, entry and record. The second start adds stopping A and closing
    // its entry, which makes 5, and so does the switch back. Completing sends one PATCH for the
    // task and one for its entry.
    EXPECT_EQ(before.size(), 3 + 5 + 5 + 2);
}

} // namespace
