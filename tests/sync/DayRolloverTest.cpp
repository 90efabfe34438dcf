/*
 * Checks what passing local midnight does to the running task, the viewed day and the timer that
 * waits for the next midnight. A test sets the fake clock and, where it needs them, stored
 * records, then opens the store, which arms the timer. Time then moves either by advancing the
 * clock, which fires the timer, or by setting it and emitting a system event, as after sleep or a
 * zone change. Signed out, the check ends a task left running from local records alone; signed in,
 * it waits for the launch pull and a ranged pull, so that another device's stop is seen first.
 */
#include "SyncFixture.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

using namespace std::chrono_literals;

namespace {

class DayRollover : public SyncFixture
{
protected:
    // Task "A" runs since `startedAt`, with its open entry "E1", here and on the server.
    std::pair<TaskModel, TimeEntry> runningHereAndOnTheServer(const char* startedAt)
    {
        // Task and entry share one start time, and the entry names the task by id. The check dates
        // the end from the open entry, so the two must match.
        const TaskModel a = serverTask(QStringLiteral("A"), QString::fromLatin1(startedAt), true);
        const TimeEntry e = serverEntry(QStringLiteral("E1"), QStringLiteral("A"), QString::fromLatin1(startedAt));
        // The server needs both records too: a merge drops settled local records that the server's
        // answer lacks.
        putOnServer(ada, QStringLiteral("tasks"), a);
        putOnServer(ada, QStringLiteral("timeEntries"), e);
        defaults->setData(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{a}));
        defaults->setData(SettingsKeys::timeEntries, toJsonArray(QList<TimeEntry>{e}));
        return {a, e};
    }
};

// Expects a time ending in Z, so the result is in UTC and differences between two of them do not
// depend on the clock's zone.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

TaskModel runningTask(const QString& id, const QString& startedAt)
{
    TaskModel t = serverTask(id, startedAt, true);
    return t;
}

// Gives the queue as "METHOD /path" strings in sending order, without bodies, so one comparison
// checks both content and order.
QStringList opsOf(const SyncOutbox& outbox)
{
    QStringList out;
    for (const auto& op : outbox.ops())
        out << op.method + u' ' + op.path;
    return out;
}

} // namespace

TEST_F(DayRollover, SignedOutATaskLeftRunningEndsAtTheLastSecondOfItsDay)
{
    setNow("2025-03-03T23:00:00Z");
    // Stored before the store is opened, because it loads its records at launch.
    defaults->setData(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{runningTask("A", "2025-03-03T22:00:00.000Z")}));
    defaults->setData(SettingsKeys::timeEntries,
                      toJsonArray(QList<TimeEntry>{serverEntry("E1", "A", "2025-03-03T22:00:00.000Z")}));
    AppStore& s = makeStore();
    ASSERT_TRUE(s.activeTask()); // started today: nothing yet
    // Taken before the clock moves, so the difference below counts the saves made by the rollover
    // alone.
    const quint64 writesBefore = outbox->writes();

    env.clock.advance(1h);                                           // midnight
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2025-03-04")); // yesterday was shown: today is
    EXPECT_FALSE(s.activeTask());
    const TaskModel& a = s.tasks().first();
    EXPECT_EQ(a.status, QStringLiteral("done"));
    EXPECT_EQ(a.completedAt, QStringLiteral("2025-03-03T23:59:59.000Z"));
    // The change is stamped with the moment the check ran, one second after the completion time it
    // writes.
    EXPECT_EQ(a.updatedAt, QStringLiteral("2025-03-04T00:00:00.000Z"));
    const TimeEntry& e = s.timeEntries().first();
    EXPECT_EQ(e.endedAt, QStringLiteral("2025-03-03T23:59:59.000Z"));
    // From 22:00:00 to 23:59:59 is 1 h 59 min 59 s, or 7,199 s.
    EXPECT_EQ(e.durationMs, 7'199'000);
    // The task's change goes before its entry's.
    EXPECT_EQ(opsOf(*outbox), (QStringList{"PATCH /tasks/A", "PATCH /time-entries/E1"}));
    // QJsonObject keeps its keys sorted, so the body can be compared byte for byte.
    EXPECT_EQ(outbox->ops().last().body, QByteArray(R"({"durationMs":7199000,"endedAt":"2025-03-03T23:59:59.000Z"})"));
    // Both in one save of the outbox: a crash between them would lose the entry's end.
    EXPECT_EQ(outbox->writes() - writesBefore, 1u);
    // saved
    EXPECT_EQ(storedRecords<TaskModel>(*defaults, SettingsKeys::tasks), s.tasks());
    EXPECT_EQ(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries), s.timeEntries());
    // and armed again for the next midnight
    EXPECT_TRUE(env.clock.pendingDelaysMs().contains(24 * 3600 * 1000));
}

TEST_F(DayRollover, AtMidnightOnlyTheDayThatEndedGivesWayToToday)
{
    struct Case
    {
        const char* name;
        std::function<void(AppStore&)> view;
        const char* current;
        const char* end;
    };
    // The ending day is 3 March. Only a view of that single day moves on; a range stays put even
    // when its last day is the one that ended. A null end means that no range is shown.
    const Case cases[] = {
        {"the ending day shown", [](AppStore&) {}, "2025-03-04", nullptr},
        {"an earlier day shown", [](AppStore& s) { s.days().goToDay("2025-03-01"); }, "2025-03-01", nullptr},
        {"a range shown", [](AppStore& s) { s.days().setRange("2025-03-01", "2025-03-03"); }, "2025-03-01",
         "2025-03-03"},
    };
    for (const Case& c : cases) {
        // The case before left the clock at midnight, so it goes back to 23:00 before the next
        // store arms its timer.
        setNow("2025-03-03T23:00:00Z");
        AppStore& s = makeStore();
        c.view(s);
        env.clock.advance(1h);
        EXPECT_EQ(s.days().currentDate(), QString::fromLatin1(c.current)) << c.name;
        EXPECT_EQ(s.days().endDate(), c.end ? std::optional<QString>(QString::fromLatin1(c.end)) : std::nullopt)
            << c.name;
        closeAll();
    }
}

TEST_F(DayRollover, MidnightIsTheFirstInstantOfTheDayInTheClocksZone)
{
    struct Case
    {
        const char* name;
        const char* zone;
        const char* now;
        const char* nextDayStart; // the instant the new day begins, in UTC
        const char* newDay;
    };
    // In the repeated hour, local time first reaches midnight at 03:00 UTC and falls back to
    // 23:00; the new day starts at 04:00 UTC, 12 hours after the case's start and not 11. In
    // Berlin's spring night the clocks change after midnight, so that day still begins at 23:00
    // UTC.
    const Case cases[] = {
        // Chile moves its clocks at midnight: on 8 September 2024 there is no 00:00, the day begins at 01:00.
        {"a skipped midnight", "America/Santiago", "2024-09-07T16:00:00Z", "2024-09-08T04:00:00Z", "2024-09-08"},
        // On 6 April 2025 the clocks go from 00:00 back to 23:00: the hour before midnight comes twice.
        {"a repeated hour before midnight", "America/Santiago", "2025-04-05T16:00:00Z", "2025-04-06T04:00:00Z",
         "2025-04-06"},
        {"an ordinary day in Berlin", "Europe/Berlin", "2025-03-04T09:00:00Z", "2025-03-04T23:00:00Z", "2025-03-05"},
        {"a spring-forward night elsewhere", "Europe/Berlin", "2025-03-29T12:00:00Z", "2025-03-29T23:00:00Z",
         "2025-03-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone must be set before the store opens, since the first timer is computed from it
        // at launch.
        env.clock.setTimeZone(QTimeZone(QByteArray(c.zone)));
        setNow(c.now);
        AppStore& s = makeStore();
        // For the ordinary Berlin day this is 09:00 to 23:00 UTC, 14 hours or 50,400,000 ms.
        const qint64 untilMidnight = at(c.now).msecsTo(at(c.nextDayStart));
        EXPECT_EQ(env.clock.nextDelayMs(), untilMidnight);
        // Stops one millisecond short, then takes the last one, so a rollover that comes early
        // fails as surely as one that comes late.
        env.clock.advance(std::chrono::milliseconds(untilMidnight - 1));
        EXPECT_NE(s.days().currentDate(), QString::fromLatin1(c.newDay));
        env.clock.advance(1ms);
        EXPECT_EQ(s.days().currentDate(), QString::fromLatin1(c.newDay));
        closeAll();
    }
}

TEST_F(DayRollover, TheDayEndsAt235959LocalTimeAcrossAZoneChange)
{
    // Santiago, a task started at 22:00 on the Saturday before the clocks skip midnight.
    env.clock.setTimeZone(QTimeZone("America/Santiago"));
    setNow("2024-09-08T02:00:00Z"); // 22:00 on the 7th, local (UTC-4)
    AppStore& s = makeStore();
    ASSERT_TRUE(s.lifecycle().startTask(QStringLiteral("Late work")));
    // Kept to show at the end that the entry opened by the start was closed in place and not
    // replaced by another.
    const QString entryId = s.timeEntries().last().id;
    env.clock.advance(2h); // the new day begins at 01:00 local
    EXPECT_FALSE(s.activeTask());
    EXPECT_EQ(s.tasks().last().completedAt, QStringLiteral("2024-09-08T03:59:59.000Z")); // 23:59:59 at UTC-4
    // Elapsed time from 22:00:00 to 23:59:59 local, both at UTC-4: two hours less the last second.
    // The skipped hour adds nothing.
    EXPECT_EQ(s.timeEntries().last().durationMs, 2 * 3600 * 1000 - 1000);
    EXPECT_EQ(s.timeEntries().last().id, entryId);
}

// Midnight is 500 ms away, yet the timer is set for 1,000 ms. It fires at 00:00:00.500, when the
// new day has already begun.
TEST_F(DayRollover, ANearMidnightArmsForOneSecond)
{
    setNow("2025-03-03T23:59:59.500Z");
    makeStore();
    EXPECT_EQ(env.clock.nextDelayMs(), 1000);
}

TEST_F(DayRollover, WakeAfterMidnightCatchesUpAndRearms)
{
    setNow("2025-03-03T21:00:00Z");
    AppStore& s = makeStore();
    ASSERT_TRUE(s.lifecycle().startTask(QStringLiteral("Before sleep")));
    // Asleep over midnight: the timer's own moment has not come on a clock that stopped counting.
    setNow("2025-03-04T07:30:00Z");
    // Setting the clock does not stand in for the timer firing; the wake event is what makes the
    // store look at the date again.
    systemEvents.emitDidWake();
    settle();
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2025-03-04"));
    EXPECT_FALSE(s.activeTask());
    EXPECT_EQ(s.tasks().last().completedAt, QStringLiteral("2025-03-03T23:59:59.000Z"));
    // Armed for the next midnight; the old timer is gone.
    EXPECT_TRUE(env.clock.pendingDelaysMs().contains(qint64(16.5 * 3600 * 1000)));
    // The first timer was due at 00:00, 7.5 hours before the wake, so if still pending it would
    // show as a negative delay.
    EXPECT_FALSE(env.clock.pendingDelaysMs().contains(qint64(-7.5 * 3600 * 1000)));

    // A wake on the same day only re-arms.
    setNow("2025-03-04T08:00:00Z");
    systemEvents.emitDidWake();
    settle();
    EXPECT_TRUE(env.clock.pendingDelaysMs().contains(16 * 3600 * 1000));
    EXPECT_FALSE(env.clock.pendingDelaysMs().contains(qint64(16.5 * 3600 * 1000)));
}

TEST_F(DayRollover, ATimeZoneChangeMovesMidnight)
{
    setNow("2025-03-04T20:00:00Z"); // 20:00 in UTC, the 4th
    AppStore& s = makeStore();
    // Compares the whole list, so exactly one timer is pending: 20:00 to midnight UTC is 4 hours.
    EXPECT_EQ(env.clock.pendingDelaysMs(), QList<qint64>{4 * 3600 * 1000});

    env.clock.setTimeZone(QTimeZone("Asia/Tokyo")); // 05:00 on the 5th there
    systemEvents.emitTimeZoneChanged();
    settle();
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2025-03-05"));
    // Tokyo is at UTC+9, so 05:00 leaves 19 hours. Equality also proves that the 4-hour timer was
    // replaced and not joined by a second one.
    EXPECT_EQ(env.clock.pendingDelaysMs(), QList<qint64>{19 * 3600 * 1000});
}

TEST_F(DayRollover, SignedOutOnlyAnOpenEntryFromAnEarlierDayEndsATask)
{
    struct Case
    {
        const char* name;
        QList<TimeEntry> entries;
        bool stillRunning;
        const char* completedAt;
    };
    // The open entry's start decides, not the task's own date: the task is dated 1 March in every
    // case, yet runs on when its entry began today. With no open entry there is no day to end it
    // on. With two, the later one in the list counts, even though it started earlier.
    const Case cases[] = {
        {"started three days ago, app closed since",
         {serverEntry("E1", "A", "2025-03-01T10:00:00.000Z")},
         false,
         "2025-03-01T23:59:59.000Z"},
        {"started today", {serverEntry("E1", "A", "2025-03-04T08:00:00.000Z")}, true, nullptr},
        {"marked running without an open entry",
         {serverEntry("E1", "A", "2025-03-01T10:00:00.000Z", "2025-03-01T11:00:00.000Z")},
         true,
         nullptr},
        {"the last open entry counts",
         {serverEntry("E1", "A", "2025-03-04T07:00:00.000Z"), serverEntry("E2", "A", "2025-03-02T10:00:00.000Z")},
         false,
         "2025-03-02T23:59:59.000Z"},
    };
    for (const Case& c : cases) {
        // Both lists are written anew for each case, because the store of the case before may have
        // saved an ended task.
        defaults->setData(SettingsKeys::tasks,
                          toJsonArray(QList<TaskModel>{runningTask("A", "2025-03-01T10:00:00.000Z")}));
        defaults->setData(SettingsKeys::timeEntries, toJsonArray(c.entries));
        AppStore& s = makeStore(); // arming at launch runs the check
        EXPECT_EQ(s.activeTask().has_value(), c.stillRunning) << c.name;
        if (c.completedAt)
            EXPECT_EQ(s.tasks().first().completedAt, QString::fromLatin1(c.completedAt)) << c.name;
        closeAll();
    }
}

TEST_F(DayRollover, SignedInTheDaysArePulledFirst)
{
    signIn();
    runningHereAndOnTheServer("2025-03-02T10:00:00.000Z");

    AppStore& s = makeStore(false);
    EXPECT_TRUE(s.activeTask()); // signed in, the check waits for the first merged pull
    // This finishes with the launch pull; the ranged pull and the check follow on their own, hence
    // the wait below.
    finish(s.reconciler().refreshFromServer());
    ASSERT_TRUE(waitFor([&] { return !s.activeTask(); }));
    // From the earlier of yesterday and the start day, to today.
    EXPECT_EQ(pullQueries(), (QStringList{"", "from=2025-03-02&to=2025-03-04"}));
    EXPECT_EQ(s.tasks().first().completedAt, QStringLiteral("2025-03-02T23:59:59.000Z"));
    // The flag falls once the check has run on freshly pulled days.
    EXPECT_FALSE(s.reconciler().staleCheckPending());
}

TEST_F(DayRollover, SignedInATaskStoppedElsewhereIsLeftAlone)
{
    signIn();
    // The whole pull still says it runs; the ranged pull after it says another device stopped it.
    auto [a, e] = runningHereAndOnTheServer("2025-03-02T10:00:00.000Z");
    AppStore& s = makeStore(false);
    a.isActive = false;
    a.updatedAt = QStringLiteral("2025-03-03T09:00:00.000Z");
    // A copy, because the first scripted answer still needs the open entry.
    TimeEntry closed = e;
    closed.endedAt = QStringLiteral("2025-03-02T18:00:00.000Z");
    closed.durationMs = 8 * 3600 * 1000;
    // The answers are used in order: the first goes to the whole pull, the second to the ranged
    // one.
    env.backend.script(
        "GET", R"(/sync/pull)",
        {FakeBackend::Reply::json(
             200, R"({"tasks":)" + toJsonArray(QList<TaskModel>{runningTask("A", "2025-03-02T10:00:00.000Z")})
                      + R"(,"timeEntries":)" + toJsonArray(QList<TimeEntry>{e}) + R"(,"switchLogs":[],"tags":[]})"),
         FakeBackend::Reply::json(200, R"({"tasks":)" + toJsonArray(QList<TaskModel>{a}) + R"(,"timeEntries":)"
                                           + toJsonArray(QList<TimeEntry>{closed})
                                           + R"(,"switchLogs":[],"tags":[]})")});
    finish(s.reconciler().refreshFromServer());
    ASSERT_TRUE(waitFor([&] { return pullCount() == 2; }));
    // The checks below expect things not to happen, so all work must have ended first, or a late
    // completion would go unnoticed.
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_FALSE(s.activeTask());
    EXPECT_EQ(s.tasks().first().status, QStringLiteral("open")); // not completed here
    // A queued change would overwrite the other device's 18:00 end with 23:59:59.
    EXPECT_TRUE(outbox->ops().isEmpty());
}

TEST_F(DayRollover, SignedInAndOfflineTheCheckWaitsForTheNextActivation)
{
    signIn();
    runningHereAndOnTheServer("2025-03-03T22:00:00.000Z");

    AppStore& s = makeStore(false);
    // Ranged pulls fail while "offline"; the whole pull goes through.
    auto offline = std::make_shared<std::atomic<bool>>(true);
    // Returning nullopt leaves the request to the backend's usual answer. A whole pull has no
    // query, which is how the two kinds are told apart. The flag is shared with the lambda, so it
    // lives as long as the responder.
    env.backend.addResponder("GET", "/sync/pull", [offline](const FakeBackend::Request& r) {
        return *offline && !r.query.isEmpty() ? std::optional(FakeBackend::Reply::error(404, "offline stand-in"))
                                              : std::nullopt;
    });
    finish(s.reconciler().refreshFromServer());
    ASSERT_TRUE(waitFor([&] { return pullCount() == 2; }));
    ASSERT_TRUE(waitUntilQuiet());
    // Without the pulled days the task is left running, and the check stays pending for a later
    // activation to pick up.
    EXPECT_TRUE(s.activeTask());
    EXPECT_TRUE(s.reconciler().staleCheckPending());

    *offline = false;
    systemEvents.emitDidBecomeActive(); // the network is back
    ASSERT_TRUE(waitFor([&] { return !s.activeTask(); }));
    EXPECT_FALSE(s.reconciler().staleCheckPending());
    // The late retry does not shift the end: it is still the last second of the day the entry
    // began.
    EXPECT_EQ(s.tasks().first().completedAt, QStringLiteral("2025-03-03T23:59:59.000Z"));
}
