// AppStore at a heavy user's scale: 5k tasks, 100k time entries, 100k switch records.
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/StoreChain.h"
#include "store/StoreMerge.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncPull.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"

#include "HistoryGenerator.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The figures recorded so far were taken over two years of history.
constexpr int twoYears = 730;

struct Fixture
{
    QTemporaryDir dir;
    SystemClock clock;
    TimeTick tick{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<SqliteUserDefaults> defaults;
    History data = makeHistory(5'000, 100'000, twoYears);

    Fixture()
    {
        writePendroProfile(dir.path(), data);
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        store(); // moves the former layout into rows, once, as the first run of the app would
    }
    std::unique_ptr<AppStore> store()
    {
        return std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// A launch from a new connection (nothing cached by SQLite): the tasks, the open
// entries and the last days, and the derived lists.
void BM_Load(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString file = f.dir.filePath(QStringLiteral("defaults.sqlite"));
    for (auto _ : state) {
        SqliteUserDefaults defaults(file);
        AppStore store(AppStore::Dependencies{&defaults, &f.clock, &f.tick});
        benchmark::DoNotOptimize(store.days().tasksToShow().size());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same, then the whole history (what a report or a pull reads).
void BM_LoadHistory(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString file = f.dir.filePath(QStringLiteral("defaults.sqlite"));
    for (auto _ : state) {
        SqliteUserDefaults defaults(file);
        AppStore store(AppStore::Dependencies{&defaults, &f.clock, &f.tick});
        benchmark::DoNotOptimize(store.timeEntries().size());
    }
}
BENCHMARK(BM_LoadHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening the 100k profile's defaults database on a new connection (SQLite's cache
// empty, the system's warm): what a start pays for it before the first frame.
void BM_OpenDefaults(benchmark::State& state)
{
    const QString file = fixture().dir.filePath(QStringLiteral("defaults.sqlite"));
    for (auto _ : state) {
        SqliteUserDefaults defaults(file);
        benchmark::DoNotOptimize(defaults.isOpen());
    }
}
BENCHMARK(BM_OpenDefaults)->Unit(benchmark::kMillisecond);

// The same open and then the check of every page, which the app runs after its
// first frame off the main thread.
void BM_OpenDefaultsAndCheckFully(benchmark::State& state)
{
    const QString file = fixture().dir.filePath(QStringLiteral("defaults.sqlite"));
    for (auto _ : state) {
        SqliteUserDefaults defaults(file);
        QEventLoop loop;
        QObject::connect(&defaults, &SqliteUserDefaults::fullCheckFinished, &loop, &QEventLoop::quit);
        defaults.startFullCheck();
        loop.exec();
    }
}
BENCHMARK(BM_OpenDefaultsAndCheckFully)->Unit(benchmark::kMillisecond);

void BM_RecomputeDerived(benchmark::State& state)
{
    auto store = fixture().store();
    for (auto _ : state)
        store->recomputeDerived();
}
BENCHMARK(BM_RecomputeDerived)->Unit(benchmark::kMillisecond);

void BM_SaveEntries(benchmark::State& state)
{
    auto store = fixture().store();
    for (auto _ : state)
        store->save(SettingsKeys::timeEntries, store->timeEntries());
}
BENCHMARK(BM_SaveEntries)->Unit(benchmark::kMillisecond);

void BM_EncodeEntries(benchmark::State& state)
{
    const auto& entries = fixture().data.entries;
    for (auto _ : state)
        benchmark::DoNotOptimize(toJsonArray(entries).size());
}
BENCHMARK(BM_EncodeEntries)->Unit(benchmark::kMillisecond);

// A typed title end to end: the running task stops and its entry closes, the new
// task, entry and switch record are appended, the changed collections are saved
// in one transaction, the derived lists recomputed and five operations queued.
// Argument: the number of time entries (and switch records) stored, with one
// task per twenty entries.
void BM_StartTask(benchmark::State& state)
{
    const int entryCount = int(state.range(0));
    QTemporaryDir dir;
    writePendroProfile(dir.path(), makeHistory(entryCount / 20, entryCount, twoYears));
    Paths::setAppDataDirForTesting(dir.path());
    SystemClock clock;
    TimeTick tick{QDateTime::currentDateTimeUtc()};
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
    SuppressionWindow suppression(clock);
    const StoreChain chain({.defaults = &defaults, .clock = &clock, .tick = &tick, .suppression = &suppression});
    SyncOutbox& outbox = chain.outbox();
    outbox.drain().setPaused(true); // queue only; the drain is not what is measured
    AppStore store(chain.storeDependencies());
    // The first save after launch encodes and writes every collection whole (once
    // per run of the app); what is measured is every start after it.
    store.lifecycle().startTask(QStringLiteral("Warm-up"));
    outbox.clear();

    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.lifecycle().startTask(QStringLiteral("Typed task %1").arg(++n)));
        state.PauseTiming();
        outbox.clear(); // a signed-in outbox drains to empty between starts
        state.ResumeTiming();
    }
    Paths::setAppDataDirForTesting(QString());
}
BENCHMARK(BM_StartTask)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A ranged pull of today merged into a history the server mostly agrees with:
// what a day's navigation or a change signal costs. The answer holds today's
// entries and switch records and their tasks, one of the entries changed on the
// server. Argument 1: the whole history was read before (not measured); 0: only
// what a launch reads.
void BM_ApplyRangedPull(benchmark::State& state)
{
    Fixture& f = fixture();
    auto store = f.store();
    if (state.range(0))
        (void)store->timeEntries();
    const QDateTime now = f.clock.now();
    const QString today = dayKeyOf(now, f.clock.timeZone());
    SyncPullResponse answer;
    QSet<QString> taskIds;
    for (const TimeEntry& e : store->days().dateEntries()) {
        answer.timeEntries.append(e);
        taskIds.insert(e.taskId);
    }
    for (const SwitchLog& l : store->days().dateSwitchLogs())
        answer.switchLogs.append(l);
    for (const TaskModel& t : store->tasks())
        if (taskIds.contains(t.id))
            answer.tasks.append(t);
    answer.tags = store->tags();
    int n = 0;
    for (auto _ : state) {
        if (!answer.timeEntries.isEmpty())
            answer.timeEntries.first().createdAt = isoTimestampMs(now.toMSecsSinceEpoch() + ++n);
        store->merge().applyPull(answer, DayRange{today, today}, {});
    }
    state.counters["today's entries"] = double(answer.timeEntries.size());
}
BENCHMARK(BM_ApplyRangedPull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
