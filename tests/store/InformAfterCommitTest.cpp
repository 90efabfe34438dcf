#include "SyncedStoreFixture.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

#include <algorithm>
#include <functional>

namespace {

// What only informs (the outbox's count, the store's published lists, the shared
// clock every running total redraws from) waits for the operation's commit, and
// then fires once however many records the operation touched.
class InformAfterCommitTest : public SyncedStoreFixture
{
protected:
    struct Told
    {
        QString signal;
        bool committed; // a second connection to the file already saw the change
    };

    // Each signal's firings, and what another connection to the file saw at each.
    void watch(AppStore& s, const std::function<bool(const QList<TaskModel>&)>& changeSeen)
    {
        // Another connection sees only what has committed.
        reader = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        told.clear();
        const auto note = [this, changeSeen](const char* name) {
            return [this, changeSeen, name] {
                told.append(
                    {QString::fromLatin1(name), changeSeen(storedRecords<TaskModel>(*reader, SettingsKeys::tasks))});
            };
        };
        QObject::connect(outbox, &SyncOutbox::pendingCountChanged, &s, note("pendingCount"));
        QObject::connect(&tick, &TimeTick::nowChanged, &s, note("now"));
        QObject::connect(&s.records(), &StoreRecords::tasksChanged, &s, note("tasks"));
        QObject::connect(&s.records(), &StoreRecords::timeEntriesChanged, &s, note("timeEntries"));
        QObject::connect(&s.records(), &StoreRecords::switchLogsChanged, &s, note("switchLogs"));
        QObject::connect(&s.days(), &ViewedDays::dateEntriesChanged, &s, note("dateEntries"));
        QObject::connect(&s.days(), &ViewedDays::tasksToShowChanged, &s, note("tasksToShow"));
        QObject::connect(&s.records(), &StoreRecords::activeTaskChanged, &s, note("activeTask"));
        QObject::connect(&s.days(), &ViewedDays::currentDateChanged, &s, note("currentDate"));
    }

    std::unique_ptr<SqliteUserDefaults> reader;
    QList<Told> told;
};

const TaskModel* withTitle(const QList<TaskModel>& tasks, const QString& title)
{
    for (const TaskModel& t : tasks)
        if (t.title == title)
            return &t;
    return nullptr;
}

TEST_F(InformAfterCommitTest, ObserversAreToldOnceEachAfterTheChangeIsInTheFile)
{
    struct Case
    {
        const char* name;
        std::function<void(AppStore&)> act;
        std::function<bool(const QList<TaskModel>&)> seen;
        QStringList once;       // told exactly once each
        QString viewedDay = {}; // the day shown before, when not today
    };
    const auto runningIs = [](const QString& title) {
        return [title](const QList<TaskModel>& tasks) {
            const TaskModel* t = withTitle(tasks, title);
            return t && t->isActive;
        };
    };
    const QStringList handover{"pendingCount", "now",         "tasks",       "timeEntries",
                               "switchLogs",   "dateEntries", "tasksToShow", "activeTask"};
    const Case cases[] = {
        {"a typed task", [](AppStore& s) { s.lifecycle().startTask(QStringLiteral("Typed")); },
         runningIs(QStringLiteral("Typed")), handover},
        {"a switch back", [](AppStore& s) { s.lifecycle().switchTo(QStringLiteral("B")); },
         runningIs(QStringLiteral("Task B")), handover},
        {"a typed task seen from an earlier day", [](AppStore& s) { s.lifecycle().startTask(QStringLiteral("Typed")); },
         runningIs(QStringLiteral("Typed")), handover + QStringList{"currentDate"}, QStringLiteral("2024-04-20")},
        {"a completion",
         [](AppStore& s) { s.lifecycle().completeTask(QStringLiteral("A")); },
         [](const QList<TaskModel>& tasks) {
             const TaskModel* t = withTitle(tasks, QStringLiteral("Task A"));
             return t && t->status == u"done";
         },
         {"pendingCount", "tasks", "timeEntries", "dateEntries", "tasksToShow", "activeTask"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = openWith({running("A"), task("B")}, {entry("EA", "A", "2024-05-02T08:00:00.000Z")},
                            {switchLog("S1", std::nullopt, "A")});
        if (!c.viewedDay.isEmpty()) {
            s.days().setCurrentDate(c.viewedDay);
            s.recomputeDerived();
        }
        watch(s, c.seen);
        c.act(s);

        for (const Told& t : std::as_const(told))
            EXPECT_TRUE(t.committed) << "told " << t.signal.toStdString() << " before the commit";
        for (const QString& signal : c.once)
            EXPECT_EQ(std::count_if(told.cbegin(), told.cend(), [&](const Told& t) { return t.signal == signal; }), 1)
                << signal.toStdString();
        synced.reset(); // its connections go with it
    }
}

// An observer that starts an operation of its own when told: it runs after the
// first one committed, in a transaction of its own, and is saved.
TEST_F(InformAfterCommitTest, AnOperationStartedByAnObserverCommitsOnItsOwn)
{
    Store& s = openWith({running("A"), task("B")});
    bool again = true;
    QObject::connect(&s.records(), &StoreRecords::activeTaskChanged, &s, [&] {
        if (std::exchange(again, false))
            s.lifecycle().switchTo(QStringLiteral("B"));
    });
    s.lifecycle().startTask(QStringLiteral("Typed"));

    EXPECT_EQ(recorder->takeEvents().count(QStringLiteral("commit")), 2);
    const QList<TaskModel> stored = this->stored<TaskModel>(SettingsKeys::tasks);
    ASSERT_NE(withTitle(stored, QStringLiteral("Task B")), nullptr);
    EXPECT_TRUE(withTitle(stored, QStringLiteral("Task B"))->isActive);
    EXPECT_FALSE(withTitle(stored, QStringLiteral("Typed"))->isActive);
    EXPECT_EQ(s.activeTask()->id, QStringLiteral("B"));
}

} // namespace
