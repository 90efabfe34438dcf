// Opens a Pendro profile the way the app does, without network, window or keyring,
// does one thing and exits: the whole process is what bench/compare_timewarrior
// times against a command-line tracker.
//   pendro_switch PROFILE load           read what the window needs at launch (tasks,
//                                        today), print what was read
//   pendro_switch PROFILE history        read the whole history, print its totals
//   pendro_switch PROFILE switch         resume the task updated last that is not running
//   pendro_switch PROFILE switch TITLE   start a new task
//   pendro_switch PROFILE none           start and exit, reading nothing: what the
//                                        process itself costs (loading Qt)
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/StoreChain.h"
#include "store/SuppressionWindow.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

int load(const AppStore& store)
{
    QTextStream(stdout) << store.tasks().size() << " tasks, " << store.days().dateEntries().size() << " entries and "
                        << store.days().dateSwitchLogs().size() << " switch records today, "
                        << store.days().tasksToShow().size() << " tasks shown\n";
    return 0;
}

int history(const AppStore& store, const QDateTime& now)
{
    qint64 trackedMs = 0;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const TimeEntry& e : store.timeEntries())
        trackedMs += elapsedMs(e, now, zone);
    QTextStream(stdout) << store.tasks().size() << " tasks, " << store.timeEntries().size() << " entries ("
                        << trackedMs / 3'600'000 << " h), " << store.switchLogs().size() << " switch records\n";
    return 0;
}

// Back and forth between the two tasks used last, like a user switching.
int resumePrevious(AppStore& store)
{
    const QString running = store.activeTask() ? store.activeTask()->id : QString();
    const TaskModel* previous = nullptr;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const TaskModel& t : store.tasks())
        if (t.id != running && (!previous || compareInstants(t.updatedAt, previous->updatedAt, zone) > 0))
            previous = &t;
    if (!previous)
        return 1;
    const QString id = previous->id; // the switch changes the list `previous` points into
    store.lifecycle().switchTo(id);
    return store.activeTask() && store.activeTask()->id == id ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString op = args.value(2);
    if (args.size() < 3 || (op != u"load" && op != u"history" && op != u"switch" && op != u"none")) {
        QTextStream(stderr) << "usage: pendro_switch PROFILE load|history|switch [TITLE]|none\n";
        return 2;
    }
    if (op == u"none")
        return 0;
    // The outbox file lives beside the defaults, as in the app's data folder.
    Paths::setAppDataDirForTesting(args[1]);

    SystemClock clock;
    SqliteUserDefaults defaults(Paths::defaultsFile());
    if (!defaults.isOpen())
        return 1;
    TimeTick timeTick(clock.now());
    SuppressionWindow suppression(clock);
    // No backend: operations are only queued.
    const StoreChain chain({.defaults = &defaults, .clock = &clock, .tick = &timeTick, .suppression = &suppression});
    AppStore store(chain.storeDependencies());

    if (op == u"load")
        return load(store);
    if (op == u"history")
        return history(store, clock.now());
    if (args.size() > 3)
        return store.lifecycle().startTask(args[3]) ? 0 : 1;
    return resumePrevious(store);
}
