#include "SyncFixture.h"
#include "platform/SettingsKeys.h"
#include "store/StoreHistory.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"
#include "support/ViewedTotal.h"

using namespace std::chrono_literals;

// Today is 2025-03-04 (UTC) unless a test moves the clock.
namespace {

using Pulls = SyncFixture;
using Reply = FakeBackend::Reply;

const QString pullPath = QStringLiteral("/sync/pull");

TaskModel taskCreated(const char* id, const char* createdAt)
{
    return serverTask(QString::fromLatin1(id), QString::fromLatin1(createdAt));
}

} // namespace

TEST_F(Pulls, SignedOutNothingIsRequested)
{
    AppStore& s = makeStore();
    finish(s.reconciler().refreshFromServer());
    EXPECT_FALSE(finish(s.reconciler().pullRange(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-04"))));
    finish(s.reconciler().pullAfterSSE());
    s.days().stepDay(-1);
    s.reconciler().ensureRangeLoaded(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-04"));
    systemEvents.emitDidBecomeActive();
    systemEvents.emitDidWake();
    settle();
    EXPECT_EQ(env.backend.requestCount(), 0);
    EXPECT_FALSE(s.reconciler().hasPulledSinceLaunch());
}

TEST_F(Pulls, OneLaunchPullAtATimeAndLaterCallsJoinIt)
{
    signIn();
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("T1", "2025-03-04T08:00:00.000Z"));
    AppStore& s = makeStore(false);
    env.backend.script("GET", pullPath, {stalledPull({taskCreated("T1", "2025-03-04T08:00:00.000Z")})});
    auto first = s.reconciler().refreshFromServer();
    auto second = s.reconciler().refreshFromServer();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_TRUE(s.reconciler().isLaunchPullRunning());
    env.backend.releaseStalls();
    finish(second);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(pullCount(), 1);
    EXPECT_FALSE(s.reconciler().isLaunchPullRunning());
    EXPECT_TRUE(s.reconciler().hasPulledSinceLaunch());
    EXPECT_EQ(taskIds(), QStringList{"T1"});

    // Once it has ended, the next call pulls again.
    finish(s.reconciler().refreshFromServer());
    EXPECT_EQ(pullCount(), 2);
}

TEST_F(Pulls, StaleAnswersAreDropped)
{
    struct Case
    {
        const char* name;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"the token is gone", [this] { env.tokens.keychainDelete(TokenStore::tokenAccount); }},
        {"another user signed in", [this] { signIn(bob); }},
        {"the user id changed alone", [this] { defaults->setString(SettingsKeys::authUserId, "someone-else"); }},
        {"the user id went away", [this] { defaults->remove(SettingsKeys::authUserId); }},
    };
    qsizetype stalls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TaskModel> answer{taskCreated("T1", "2025-03-04T08:00:00.000Z")};
        AppStore& s = makeStore(); // signed out: the stream waits for the launch pull
        signIn(ada);
        env.backend.clearRequests();

        // the launch pull
        env.backend.script("GET", pullPath, {stalledPull(answer)});
        auto launch = s.reconciler().refreshFromServer();
        ASSERT_TRUE(env.backend.waitForStalls(stalls += 1)); // counted since the backend started
        c.meanwhile();
        env.backend.releaseStalls();
        finish(launch);
        EXPECT_TRUE(s.tasks().isEmpty());
        EXPECT_FALSE(s.reconciler().hasPulledSinceLaunch());
        EXPECT_EQ(streamRequests(), 0); // a dropped answer does not connect the stream

        // a ranged pull and a whole pull, on a fresh session
        signIn(ada);
        env.backend.script("GET", pullPath, {stalledPull(answer), stalledPull(answer)});
        auto ranged = s.reconciler().pullRange(QStringLiteral("2025-03-04"), QStringLiteral("2025-03-04"));
        auto whole = s.reconciler().pullAfterSSE();
        ASSERT_TRUE(env.backend.waitForStalls(stalls += 2));
        c.meanwhile();
        env.backend.releaseStalls();
        EXPECT_FALSE(finish(ranged));
        finish(whole);
        EXPECT_TRUE(s.tasks().isEmpty());
        EXPECT_FALSE(s.reconciler().hasPulledSinceLaunch());

        closeAll();
        signOutLocally();
    }
}

TEST_F(Pulls, ANewNavigationPullCancelsThePreviousOne)
{
    signIn();
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("MON", "2025-03-03T08:00:00.000Z"));
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("SUN", "2025-03-02T08:00:00.000Z"));
    AppStore& s = makeStore(false);

    env.backend.script("GET", pullPath, {stalledPull({taskCreated("MON", "2025-03-03T08:00:00.000Z")})});
    s.days().stepDay(-1); // Monday, stalled
    ASSERT_TRUE(env.backend.waitForStalls(1));
    s.days().stepDay(-1); // Sunday: Monday's pull is cancelled
    ASSERT_TRUE(waitFor([&] { return taskIds().contains(QStringLiteral("SUN")); }));
    env.backend.releaseStalls();
    settle();
    EXPECT_EQ(taskIds(), QStringList{QStringLiteral("SUN")});
    EXPECT_EQ(pullQueries(), (QStringList{"from=2025-03-03&to=2025-03-03", "from=2025-03-02&to=2025-03-02"}));
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2025-03-02"));
}

TEST_F(Pulls, PullsOfDifferentKindsBothMerge)
{
    signIn();
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("MON", "2025-03-03T08:00:00.000Z"));
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("FEB", "2025-02-20T08:00:00.000Z"));
    AppStore& s = makeStore(false);

    env.backend.script("GET", pullPath, {stalledPull({taskCreated("MON", "2025-03-03T08:00:00.000Z")})});
    s.days().stepDay(-1);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    s.reconciler().ensureRangeLoaded(QStringLiteral("2025-02-01"), QStringLiteral("2025-02-28"));
    ASSERT_TRUE(waitFor([&] { return taskIds().contains(QStringLiteral("FEB")); }));
    env.backend.releaseStalls();
    ASSERT_TRUE(waitFor([&] { return taskIds().contains(QStringLiteral("MON")); }));
    EXPECT_EQ(taskIds().size(), 2);

    // A newer page range replaces the older page range only.
    env.backend.script("GET", pullPath, {stalledPull({taskCreated("JAN", "2025-01-20T08:00:00.000Z")})});
    s.reconciler().ensureRangeLoaded(QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"));
    ASSERT_TRUE(env.backend.waitForStalls(2)); // counted since the backend started
    s.reconciler().ensureRangeLoaded(QStringLiteral("2025-02-01"), QStringLiteral("2025-02-28"));
    ASSERT_TRUE(waitFor([&] { return pullCount() == 4; }));
    settle();
    env.backend.releaseStalls();
    settle();
    EXPECT_FALSE(taskIds().contains(QStringLiteral("JAN")));
}

TEST_F(Pulls, RangedPullsStopAtToday)
{
    signIn();
    AppStore& s = makeStore(false);
    EXPECT_TRUE(finish(s.reconciler().pullRange(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31"))));
    EXPECT_FALSE(finish(s.reconciler().pullRange(QStringLiteral("2025-03-05"), QStringLiteral("2025-03-05"))));
    EXPECT_FALSE(finish(s.reconciler().pullRange(QStringLiteral("2025-03-04"), QStringLiteral("2025-03-01"))));
    EXPECT_FALSE(finish(s.reconciler().pullRange(QStringLiteral("2025-03-01&x=1"), QStringLiteral("2025-03-04"))));
    EXPECT_EQ(pullQueries(), QStringList{"from=2025-03-01&to=2025-03-04"});
    const auto request = env.backend.requests("GET", "/sync/pull").first();
    EXPECT_EQ(request.header("X-TZ-Offset"), QByteArray("0"));
}

TEST_F(Pulls, AFailedLaunchPullMergesNothingAndStillConnectsTheStream)
{
    signIn();
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("T1", "2025-03-04T08:00:00.000Z"));
    env.backend.script("GET", pullPath, {Reply::error(404, QStringLiteral("gone"))});
    AppStore& s = makeStore(false);
    finish(s.reconciler().refreshFromServer());
    EXPECT_TRUE(s.tasks().isEmpty());
    EXPECT_FALSE(s.reconciler().hasPulledSinceLaunch());

    // With the stream: a failed launch pull still connects it.
    closeAll();
    env.backend.clearRequests();
    env.backend.script("GET", pullPath, {Reply::error(404, QStringLiteral("gone"))});
    AppStore& t = makeStore();
    ASSERT_TRUE(waitFor([&] { return pullCount() == 1 && !t.reconciler().isLaunchPullRunning(); }));
    EXPECT_FALSE(t.reconciler().hasPulledSinceLaunch());
    EXPECT_GE(streamRequests(), 1);
}

TEST_F(Pulls, ARecordPendingWhenThePullStartedKeepsItsLocalVersion)
{
    signIn();
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("T1", "2025-03-04T08:00:00.000Z"));
    AppStore& s = makeStore(false);
    finish(s.reconciler().refreshFromServer());
    ASSERT_EQ(taskIds(), QStringList{"T1"});

    // A local rename is queued (the outbox cannot send here, so it stays queued) ...
    outbox->enqueue("PATCH", "/tasks/T1", QJsonObject{{"title", "renamed"}}, "T1");
    auto local = s.tasks();
    local[0].title = QStringLiteral("renamed");
    s.save(SettingsKeys::tasks, local);
    s.history().load();
    env.backend.script("GET", pullPath, {stalledPull({taskCreated("T1", "2025-03-04T08:00:00.000Z")})});
    auto pull = s.reconciler().pullRange(QStringLiteral("2025-03-04"), QStringLiteral("2025-03-04"));
    ASSERT_TRUE(env.backend.waitForStalls(1));
    // ... and has gone from the queue by the time the answer arrives.
    outbox->clear();
    env.backend.releaseStalls();
    EXPECT_TRUE(finish(pull));
    EXPECT_EQ(s.tasks().first().title, QStringLiteral("renamed"));

    // Without a queued operation the server's copy wins.
    EXPECT_TRUE(finish(s.reconciler().pullRange(QStringLiteral("2025-03-04"), QStringLiteral("2025-03-04"))));
    EXPECT_EQ(s.tasks().first().title, QStringLiteral("Task T1"));
}

TEST_F(Pulls, TheMergeSavesAndCarriesEarliestDateAndTheDictionary)
{
    signIn();
    AppStore& s = makeStore(false);
    putOnServer(ada, QStringLiteral("tasks"), taskCreated("T1", "2025-03-04T08:00:00.000Z"));
    putOnServer(ada, QStringLiteral("tags"),
                TagModel{"P1", "Work", 1, QStringLiteral("2025-03-01T00:00:00.000Z"),
                         QStringLiteral("2025-03-01T00:00:00.000Z")});
    env.backend.putRecord(ada, QStringLiteral("dictionaries"),
                          QJsonObject{{"id", "D1"},
                                      {"term", "Kubernetes"},
                                      {"hint", ""},
                                      {"tagId", QJsonValue()},
                                      {"createdAt", "2025-03-01T00:00:00.000Z"},
                                      {"updatedAt", "2025-03-01T00:00:00.000Z"}});
    env.backend.setEarliestDate(ada, QStringLiteral("2024-11-02"));
    finish(s.reconciler().refreshFromServer());
    EXPECT_EQ(s.history().earliestDate(), QStringLiteral("2024-11-02"));
    ASSERT_EQ(dictionary->entries().size(), 1);
    EXPECT_EQ(dictionary->entries().first().term, QStringLiteral("Kubernetes"));
    // saved: a new store reads the merged records back
    EXPECT_EQ(storedRecords<TaskModel>(*defaults, SettingsKeys::tasks), s.tasks());
    EXPECT_EQ(storedRecords<TagModel>(*defaults, SettingsKeys::tags), s.tags());

    // An answer without "earliestDate" or "dictionaries" leaves both alone; the
    // active dictionary project goes with its project.
    const QString localTerm = dictionary->addEntry(QStringLiteral("kubectl"), QString()); // queued, so pending
    dictionary->setActiveTagId(QStringLiteral("P1"));
    env.backend.script("GET", pullPath,
                       {Reply::json(200, QByteArray(R"({"tasks":[],"timeEntries":[],"switchLogs":[],"tags":[]})"))});
    finish(s.reconciler().pullAfterSSE());
    EXPECT_EQ(s.history().earliestDate(), QStringLiteral("2024-11-02"));
    EXPECT_EQ(dictionary->entries().size(), 2);
    EXPECT_FALSE(dictionary->activeTagId());

    // "dictionaries": [] is merged: only the pending local term stays.
    env.backend.script(
        "GET", pullPath,
        {Reply::json(
            200,
            QByteArray(
                R"({"tasks":[],"timeEntries":[],"switchLogs":[],"tags":[],"dictionaries":[],"earliestDate":null})"))});
    finish(s.reconciler().pullAfterSSE());
    ASSERT_EQ(dictionary->entries().size(), 1);
    EXPECT_EQ(dictionary->entries().first().id, localTerm);
    EXPECT_EQ(s.history().earliestDate(), QStringLiteral("2024-11-02"));
}

// Fault: starting a task from another day began today's pull before the start
// queued its creations, so the pull's pending snapshot lacked them; when the outbox
// sent them before the answer arrived, the merge dropped the new running entry and
// its switch record as records the server did not have.
TEST_F(Pulls, APullStartedByAStartSeesTheStartsOwnOperationsAsPending)
{
    signIn();
    AppStore& s = makeStore(false);
    s.days().goToDay(QStringLiteral("2025-03-03"));
    ASSERT_TRUE(waitUntilQuiet());

    env.backend.script("GET", pullPath, {stalledPull()});
    const auto id = s.lifecycle().startTask(QStringLiteral("Write"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    outbox->clear(); // sent while the answer was on its way
    env.backend.releaseStalls();
    ASSERT_TRUE(waitUntilQuiet());

    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2025-03-04"));
    ASSERT_EQ(s.timeEntries().size(), 1);
    EXPECT_EQ(s.timeEntries().first().taskId, *id);
    ASSERT_EQ(s.switchLogs().size(), 1);
    EXPECT_EQ(s.switchLogs().first().toTaskId, *id);
}

// A task started while a pull's answer is on its way, and sent by the outbox
// before that answer is merged, is not in the answer nor queued any more: the
// merge must still keep it, its entry and its switch record. What the server
// deleted before the pull, untouched here, still goes.
TEST_F(Pulls, AChangeSentWhileThePullWasOnItsWaySurvivesItsMerge)
{
    const TaskModel kept = serverTask(QStringLiteral("T1"), QStringLiteral("2025-03-04T08:00:00.000Z"));
    const TimeEntry deletedOnServer =
        serverEntry(QStringLiteral("E-GONE"), kept.id, QStringLiteral("2025-03-04T08:00:00.000Z"),
                    QStringLiteral("2025-03-04T08:30:00.000Z"));
    struct Case
    {
        const char* name;
        std::function<QCoro::Task<>(AppStore&)> pull;
    };
    const Case cases[] = {
        {"the launch pull", [](AppStore& s) { return s.reconciler().refreshFromServer(); }},
        {"a whole pull", [](AppStore& s) { return s.reconciler().pullAfterSSE(); }},
        {"a pull of today",
         [](AppStore& s) -> QCoro::Task<> {
             co_await s.reconciler().pullRange(QStringLiteral("2025-03-04"), QStringLiteral("2025-03-04"));
         }},
    };
    outboxSends = true;
    int profile = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshProfile(QStringLiteral("race%1").arg(++profile));
        ASSERT_TRUE(defaults->setData(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{kept})));
        ASSERT_TRUE(defaults->setData(SettingsKeys::timeEntries, toJsonArray(QList<TimeEntry>{deletedOnServer})));
        signIn();
        putOnServer(ada, QStringLiteral("tasks"), kept);
        AppStore& s = makeStore(false);
        ASSERT_TRUE(waitUntilQuiet());

        env.backend.script("GET", pullPath, {stalledPull({kept})}); // the server as it was before the start
        auto pull = c.pull(s);
        ASSERT_TRUE(env.backend.waitForStalls(profile)); // counted since the backend started
        const auto id = s.lifecycle().startTask(QStringLiteral("Write"));
        ASSERT_TRUE(id);
        ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0 && !outbox->drain().isDraining(); }));
        ASSERT_TRUE(env.backend.record(ada, QStringLiteral("tasks"), *id));
        env.backend.releaseStalls();
        finish(pull);
        ASSERT_TRUE(waitUntilQuiet());

        const auto check = [&](const QList<TaskModel>& tasks, const QList<TimeEntry>& entries,
                               const QList<SwitchLog>& logs) {
            const auto task =
                std::find_if(tasks.cbegin(), tasks.cend(), [&](const TaskModel& t) { return t.id == *id; });
            ASSERT_NE(task, tasks.cend());
            EXPECT_TRUE(task->isActive);
            QStringList entryTasks;
            for (const TimeEntry& e : entries)
                entryTasks << e.taskId + (e.endedAt ? QStringLiteral(" ended") : QStringLiteral(" open"));
            EXPECT_EQ(entryTasks, QStringList{*id + QStringLiteral(" open")}); // the deleted one went
            ASSERT_EQ(logs.size(), 1);
            EXPECT_EQ(logs.first().toTaskId, *id);
        };
        {
            SCOPED_TRACE("in memory");
            check(s.tasks(), s.timeEntries(), s.switchLogs());
        }
        closeAll();
        {
            SCOPED_TRACE("on disk");
            check(storedRecords<TaskModel>(*defaults, SettingsKeys::tasks),
                  storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries),
                  storedRecords<SwitchLog>(*defaults, SettingsKeys::switchLogs));
        }
    }
}

// Two devices each started a task: the merge keeps one running, and the other
// stops as a stop would, its entry ending at the merge and the server told.
TEST_F(Pulls, ATaskTheMergeStopsClosesItsEntryAndTellsTheServer)
{
    signIn();
    putOnServer(ada, QStringLiteral("tasks"), serverTask("A", "2025-03-04T08:00:00.000Z", true));
    putOnServer(ada, QStringLiteral("tasks"), serverTask("B", "2025-03-04T08:30:00.000Z", true));
    putOnServer(ada, QStringLiteral("timeEntries"), serverEntry("EA", "A", "2025-03-04T08:00:00.000Z"));
    putOnServer(ada, QStringLiteral("timeEntries"), serverEntry("EB", "B", "2025-03-04T08:30:00.000Z"));
    AppStore& s = makeStore(false);
    finish(s.reconciler().refreshFromServer());

    ASSERT_EQ(s.activeTask()->id, QStringLiteral("B"));
    const auto stored = storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries);
    for (const QList<TimeEntry>& entries : {s.timeEntries(), stored}) {
        const auto ea = std::find_if(entries.cbegin(), entries.cend(), [](const TimeEntry& e) { return e.id == "EA"; });
        ASSERT_NE(ea, entries.cend());
        EXPECT_EQ(ea->endedAt, QStringLiteral("2025-03-04T09:00:00.000Z"));
        EXPECT_EQ(ea->durationMs, 3'600'000);
    }
    tick.setNow(env.clock.now().addSecs(3600));
    EXPECT_EQ(viewedTotalMs(s, QStringLiteral("A"), tick, env.clock.timeZone()), 3'600'000)
        << "a stopped task's total no longer grows";

    QStringList queued;
    for (const SyncOutbox::Op& op : outbox->ops())
        queued << op.method + u' ' + op.path + u' ' + QString::fromUtf8(op.body.value_or(QByteArray()));
    EXPECT_EQ(queued, (QStringList{
                          R"(PATCH /tasks/A {"isActive":false,"updatedAt":"2025-03-04T09:00:00.000Z"})",
                          R"(PATCH /time-entries/EA {"durationMs":3600000,"endedAt":"2025-03-04T09:00:00.000Z"})",
                      }));
}

// Signed in with a long history, the launch pull merges without reading the older
// history: it stays as stored, and a task only old time
// refers to stays too.
TEST_F(Pulls, ASignedInLaunchMergesWithoutReadingTheOlderHistory)
{
    TaskModel old = serverTask(QStringLiteral("OLD"), QStringLiteral("2025-01-10T09:00:00.000Z"));
    old.status = QStringLiteral("done");
    const TaskModel today = serverTask(QStringLiteral("T1"), QStringLiteral("2025-03-04T08:00:00.000Z"));
    const TimeEntry oldTime = serverEntry(QStringLiteral("E-OLD"), old.id, QStringLiteral("2025-01-10T09:00:00.000Z"),
                                          QStringLiteral("2025-01-10T10:00:00.000Z"));
    const TimeEntry todaysTime = serverEntry(QStringLiteral("E1"), today.id, QStringLiteral("2025-03-04T08:00:00.000Z"),
                                             QStringLiteral("2025-03-04T08:30:00.000Z"));
    ASSERT_TRUE(defaults->setData(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{old, today})));
    ASSERT_TRUE(defaults->setData(SettingsKeys::timeEntries, toJsonArray(QList<TimeEntry>{oldTime, todaysTime})));
    signIn();
    putOnServer(ada, QStringLiteral("tasks"), today);
    putOnServer(ada, QStringLiteral("timeEntries"), todaysTime);
    makeStore(false); // an earlier run: the records move into rows
    closeAll();

    AppStore& s = makeStore(false);
    ASSERT_FALSE(s.history().isWholeRead());
    finish(s.reconciler().refreshFromServer());
    settle();
    EXPECT_TRUE(s.reconciler().hasPulledSinceLaunch());
    EXPECT_FALSE(s.history().isWholeRead());
    EXPECT_EQ(taskIds(), (QStringList{"OLD", "T1"}));
    ASSERT_EQ(s.timeEntries().size(), 2);
    EXPECT_EQ(s.timeEntries().first(), oldTime);
}

// The older days an answer falls on are read on another thread before the merge.
// Whatever happens meanwhile, the answer is merged once, over those days as stored
// (the server's version of an old entry replaces it, nothing doubles), a change
// made meanwhile stays, and an answer gone stale is dropped.
TEST_F(Pulls, AnAnswerWaitsForTheDaysItNeedsAndIsMergedOnce)
{
    TaskModel old = serverTask(QStringLiteral("OLD"), QStringLiteral("2025-02-24T09:00:00.000Z"));
    old.status = QStringLiteral("done");
    const TaskModel today = serverTask(QStringLiteral("T1"), QStringLiteral("2025-03-04T08:00:00.000Z"));
    const TimeEntry oldTime = serverEntry(QStringLiteral("E-OLD"), old.id, QStringLiteral("2025-02-24T09:00:00.000Z"),
                                          QStringLiteral("2025-02-24T10:00:00.000Z"));
    TimeEntry oldTimeOnServer = oldTime;
    oldTimeOnServer.endedAt = QStringLiteral("2025-02-24T11:00:00.000Z");
    const TimeEntry todaysTime = serverEntry(QStringLiteral("E1"), today.id, QStringLiteral("2025-03-04T08:00:00.000Z"),
                                             QStringLiteral("2025-03-04T08:30:00.000Z"));
    const SwitchLog oldSwitch{QStringLiteral("L-OLD"), std::nullopt, old.id,
                              oldTime.startedAt,       std::nullopt, QStringLiteral("manual")};

    struct Case
    {
        const char* name;
        std::function<void(AppStore&)> meanwhile;
        bool merged = true;
        QStringList tasks{"OLD", "T1"};
    };
    const Case cases[] = {
        {"nothing", [](AppStore&) {}},
        {"a task started",
         [](AppStore& s) { s.lifecycle().startTask(QStringLiteral("Write")); },
         true,
         {"OLD", "T1", "new"}},
        // Needs the whole history at once: the read on its way is dropped.
        {"an old switch's reason given",
         [](AppStore& s) { s.lifecycle().setSwitchReason(QStringLiteral("L-OLD"), QStringLiteral("focus")); }},
        {"the user signed out", [this](AppStore&) { signOutLocally(); }, false},
    };
    int profile = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshProfile(QStringLiteral("profile%1").arg(++profile));
        ASSERT_TRUE(defaults->setData(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{old, today})));
        ASSERT_TRUE(defaults->setData(SettingsKeys::timeEntries, toJsonArray(QList<TimeEntry>{oldTime, todaysTime})));
        ASSERT_TRUE(defaults->setData(SettingsKeys::switchLogs, toJsonArray(QList<SwitchLog>{oldSwitch})));
        signIn();
        putOnServer(ada, QStringLiteral("tasks"), old);
        putOnServer(ada, QStringLiteral("tasks"), today);
        putOnServer(ada, QStringLiteral("timeEntries"), oldTimeOnServer);
        putOnServer(ada, QStringLiteral("timeEntries"), todaysTime);
        makeStore(false); // an earlier run: the records move into rows
        closeAll();

        AppStore& s = makeStore(false);
        ASSERT_FALSE(s.history().isWholeRead());
        auto launch = s.reconciler().refreshFromServer();
        // One turn at a time: the read hands its records over a turn after it began at the earliest.
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!s.history().isReading() && !launch.isReady() && !deadline.hasExpired())
            QCoreApplication::processEvents();
        ASSERT_TRUE(s.history().isReading());
        ASSERT_TRUE(s.reconciler().isLaunchPullRunning());
        c.meanwhile(s);
        finish(launch);

        EXPECT_EQ(s.reconciler().hasPulledSinceLaunch(), c.merged);
        if (!c.merged) {
            EXPECT_EQ(s.timeEntries(), (QList<TimeEntry>{oldTime, todaysTime}));
            continue;
        }
        QStringList taskIdsNow = taskIds();
        for (QString& id : taskIdsNow)
            if (id != u"OLD" && id != u"T1")
                id = QStringLiteral("new");
        EXPECT_EQ(taskIdsNow, c.tasks);
        const QList<TimeEntry> entries = s.timeEntries();
        EXPECT_EQ(entries.count(oldTimeOnServer), 1);
        EXPECT_EQ(std::count_if(entries.cbegin(), entries.cend(), [](const TimeEntry& e) { return e.id == u"E-OLD"; }),
                  1);
        EXPECT_EQ(entries.size(), c.tasks.size()); // one entry each
        closeAll();
        EXPECT_EQ(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries).size(), entries.size());
    }
}
