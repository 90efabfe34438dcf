// The longest the main thread goes without turning its event loop, while the
// store does what a user asks of it over 5k tasks / 100k entries: launch signed in
// (the first pull and its merge), a card's activity log, a day last year, a range
// of a year, deleting a task, and taking back a creation the server refused. Each
// flow starts from a freshly opened profile (only the last days in memory).
#include "backend/StoreAssembly.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/StoreHistory.h"
#include "store/StoreReconciler.h"
#include "store/SuppressionWindow.h"
#include "store/SyncRollback.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"
#include "support/BackendTestEnv.h"
#include "support/EventLoop.h"

#include "HistoryGenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr double goalMs = 50;

// The longest gap between two turns of the event loop: a 0-ms timer fires once
// a turn, so a turn held by work shows as a late beat.
class StallMeter
{
public:
    StallMeter()
    {
        m_beat.setInterval(0);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            m_longestNs = std::max(m_longestNs, m_since.nsecsElapsed());
            m_since.restart();
        });
    }
    void start()
    {
        m_longestNs = 0;
        m_since.start();
        m_beat.start();
    }
    double stopMs()
    {
        m_beat.stop();
        m_longestNs = std::max(m_longestNs, m_since.nsecsElapsed());
        return double(m_longestNs) / 1e6;
    }

private:
    QTimer m_beat;
    QElapsedTimer m_since;
    qint64 m_longestNs = 0;
};

const History& history()
{
    static const History h = makeHistory(5'000, 100'000);
    return h;
}

// The generated history as the current version stores it (rows with their stamps
// and owners), made once; every flow opens a copy of it.
const QString& storedProfile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        writePendroProfile(dir.path(), history());
        const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
        {
            SystemClock clock;
            TimeTick tick{QDateTime::currentDateTimeUtc()};
            SqliteUserDefaults defaults(path);
            AppStore store(AppStore::Dependencies{&defaults, &clock, &tick});
        }
        return path;
    }();
    return file;
}

// The backend knows the user's tasks and the last week's records: the whole pull
// answers with those, the older history being only on this machine.
BackendTestEnv& backend()
{
    static BackendTestEnv* env = [] {
        auto* e = new BackendTestEnv;
        e->clock.setNow(QDateTime::currentDateTimeUtc());
        const QString email = QStringLiteral("ada@example.com");
        e->signIn(email);
        const QString weekAgo = isoTimestamp(QDateTime::currentDateTimeUtc().addDays(-7));
        const auto put = [&](const QString& collection, const QByteArray& json) {
            e->backend.putRecord(email, collection, QJsonDocument::fromJson(json).object());
        };
        for (const TaskModel& t : history().tasks)
            put(QStringLiteral("tasks"), toJson(t));
        for (const TimeEntry& en : history().entries)
            if (en.startedAt >= weekAgo)
                put(QStringLiteral("timeEntries"), toJson(en));
        for (const SwitchLog& l : history().logs)
            if (l.switchedAt >= weekAgo)
                put(QStringLiteral("switchLogs"), toJson(l));
        return e;
    }();
    return *env;
}

// One opened profile: a copy of the stored history and a store over it, wired as
// the app wires it when `signedIn`.
struct Session
{
    QTemporaryDir dir;
    SystemClock systemClock;
    TimeTick tick{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<SuppressionWindow> suppression;
    std::unique_ptr<StoreAssembly> chain; // signed in
    std::unique_ptr<AppStore> localStore; // signed out: the store alone
    AppStore* store = nullptr;

    explicit Session(bool signedIn = false)
    {
        const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
        QFile::copy(storedProfile(), path);
        defaults = std::make_unique<SqliteUserDefaults>(path);
        if (!signedIn) {
            AppStore::Dependencies deps{defaults.get(), &systemClock, &tick};
            deps.startLater = true;
            localStore = std::make_unique<AppStore>(deps);
            store = localStore.get();
            return;
        }
        BackendTestEnv& env = backend();
        env.clock.setNow(QDateTime::currentDateTimeUtc());
        defaults->setString(SettingsKeys::authUserId, env.backend.userIdOf(QStringLiteral("ada@example.com")));
        suppression = std::make_unique<SuppressionWindow>(env.clock);
        StoreAssembly::Dependencies deps;
        deps.defaults = defaults.get();
        deps.clock = &env.clock;
        deps.tick = &tick;
        deps.suppression = suppression.get();
        deps.backend = &env.ctx;
        deps.tokens = &env.tokens;
        StoreAssembly::Options options;
        deps.readToken = [&env] { return env.tokens.currentAuthToken(); };
        options.storeHearsStream = false;
        options.startLater = true;
        chain = std::make_unique<StoreAssembly>(deps, std::move(options));
        store = chain->store();
    }
};

// Runs `action` from the event loop and turns it until `done`; the longest stall meanwhile.
double longestStall(const std::function<void()>& action, const std::function<bool()>& done)
{
    StallMeter meter;
    meter.start();
    QTimer::singleShot(0, action);
    processEventsUntil(done, std::chrono::seconds(120));
    // What the flow left queued runs too.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    return meter.stopMs();
}

// Every run of a flow in a fresh session; the figure is the worst stall of the runs.
void measure(benchmark::State& state, const char* flow, bool signedIn, const std::function<void(Session&)>& prepare,
             const std::function<void(Session&)>& action, const std::function<bool(Session&)>& done)
{
    double worst = 0;
    for (auto _ : state) {
        Session s(signedIn);
        prepare(s);
        const double ms = longestStall([&] { action(s); }, [&] { return done(s); });
        if (!done(s))
            state.SkipWithError("the flow did not end");
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["stall_ms"] = worst;
    state.counters["goal_ms"] = goalMs;
    std::printf("stall %-28s %7.1f ms (goal <= %.0f ms)\n", flow, worst, goalMs);
    std::fflush(stdout);
}

void startNow(Session& s)
{
    s.store->start();
}

QString daysAgo(int days)
{
    return dayKeyOf(QDate::currentDate().addDays(-days));
}

// An old task (its entries lie months back), by the place it holds in the history.
QString oldTaskId()
{
    return history().entries[history().entries.size() / 10].taskId;
}

void BM_StallLaunchSignedIn(benchmark::State& state)
{
    backend();
    measure(
        state, "launch, first pull + merge", true, [](Session&) {},
        [](Session& s) {
            s.store->start();
            s.store->reconciler().refreshFromServer();
        },
        [](Session& s) {
            return s.store->reconciler().hasPulledSinceLaunch() && !s.store->reconciler().isLaunchPullRunning();
        });
}
BENCHMARK(BM_StallLaunchSignedIn)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StallActivityLog(benchmark::State& state)
{
    // The card asks again once the store says the history it was reading is in.
    // Each run starts with no rows: a count left from the run before would end the
    // wait at once, before the run's own read is in.
    qsizetype rows = 0;
    measure(
        state, "a card's activity log", false,
        [&](Session& s) {
            rows = 0;
            startNow(s);
        },
        [&](Session& s) { rows = s.store->days().activityLog(oldTaskId()).size(); },
        [&](Session& s) {
            if (rows == 0 && s.store->isStarted() && !s.store->history().isReading())
                rows = s.store->days().activityLog(oldTaskId()).size();
            return rows > 0;
        });
}
BENCHMARK(BM_StallActivityLog)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StallDayLastYear(benchmark::State& state)
{
    const QString day = daysAgo(300);
    measure(
        state, "a day last year", false, startNow, [&](Session& s) { s.store->days().goToDay(day); },
        [&](Session& s) { return s.store->days().currentDate() == day && !s.store->days().dateEntries().isEmpty(); });
}
BENCHMARK(BM_StallDayLastYear)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StallRangeOfAYear(benchmark::State& state)
{
    const QString first = daysAgo(364);
    const QString startOfFirst = isoTimestamp(QDate::currentDate().addDays(-363).startOfDay().toUTC());
    qsizetype expected = 0; // a day's margin: the edges of the span depend on the zone
    for (const TimeEntry& e : history().entries)
        expected += e.startedAt >= startOfFirst;
    measure(
        state, "a range of a year", false, startNow, [&](Session& s) { s.store->days().setRange(first, daysAgo(0)); },
        [&](Session& s) { return s.store->days().dateEntries().size() >= expected; });
}
BENCHMARK(BM_StallRangeOfAYear)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StallDeleteTask(benchmark::State& state)
{
    const QString id = oldTaskId();
    measure(
        state, "deleting a task", false, startNow, [&](Session& s) { s.store->lifecycle().deleteTask(id); },
        [&](Session& s) { return !s.store->tasksById().find(id); });
}
BENCHMARK(BM_StallDeleteTask)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A task started here whose creation the server refused: the store takes it back.
void BM_StallUndoRefusedCreation(benchmark::State& state)
{
    QString id;
    measure(
        state, "undoing a refused creation", false,
        [&](Session& s) { id = s.store->lifecycle().startTask(QStringLiteral("Refused")).value_or(QString()); },
        [&](Session& s) {
            SyncOutbox::Op op;
            op.method = QStringLiteral("POST");
            op.path = QStringLiteral("/tasks");
            op.entityId = id;
            s.store->rollback().handleDroppedOp(op);
        },
        [&](Session& s) { return !s.store->tasksById().find(id); });
}
BENCHMARK(BM_StallUndoRefusedCreation)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
