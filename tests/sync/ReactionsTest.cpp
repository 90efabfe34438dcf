/*
 * Drives the store's reconciler against the fake backend and checks which pulls follow a change
 * signal, a wake from sleep, an activation or a new stream connection. The tests bring the store
 * to a known state, with a pull merged or made to fail, emit the signal and compare the recorded
 * query strings. An empty query is the pull without a date range. Delays pass only when a test
 * advances env.clock; settle() then runs the queued reactions and waitUntilQuiet() waits until the
 * answers are handled.
 */
#include "SyncFixture.h"
#include "store/ViewedDays.h"

using namespace std::chrono_literals;

// Today is Tuesday 2025-03-04 (UTC).
namespace {

using Reactions = SyncFixture;

} // namespace

TEST_F(Reactions, AChangeSignalPullsByHowFarTheViewLiesFromToday)
{
    struct Case
    {
        const char* name;
        const char* first;
        const char* last; // nullptr: one day
        QStringList pulls;
    };
    // The last day of the view decides, not the first. Two cases start on 2025-02-20: ending on
    // 02-25, seven days before today, the pull is stretched to today and the full one follows;
    // ending on 02-24, eight days before, only the span itself is pulled.
    const Case cases[] = {
        {"today", "2025-03-04", nullptr, {"from=2025-03-04&to=2025-03-04", ""}},
        {"three days back", "2025-03-01", nullptr, {"from=2025-03-01&to=2025-03-04", ""}},
        {"a range ending exactly seven days back", "2025-02-20", "2025-02-25", {"from=2025-02-20&to=2025-03-04", ""}},
        {"a range ending eight days back: that span alone",
         "2025-02-20",
         "2025-02-24",
         {"from=2025-02-20&to=2025-02-24"}},
        {"a range ending today", "2025-02-20", "2025-03-04", {"from=2025-02-20&to=2025-03-04", ""}},
        {"a day far back", "2025-01-10", nullptr, {"from=2025-01-10&to=2025-01-10"}},
    };
    signIn();
    AppStore& s = makeStore(false);
    // Without a merged pull the signal would start the launch pull instead of a ranged one.
    finish(s.reconciler().refreshFromServer());
    for (const Case& c : cases) {
        if (c.last)
            s.days().setRange(QString::fromLatin1(c.first), QString::fromLatin1(c.last));
        else
            s.days().goToDay(QString::fromLatin1(c.first));
        ASSERT_TRUE(waitUntilQuiet());
        // Drops whatever the change of day has sent, so that only the signal's pulls are compared.
        env.backend.clearRequests();

        s.reconciler().scheduleSSEPull();
        // The signal waits exactly 300 ms: nothing is sent at 299, and one more millisecond
        // releases it.
        env.clock.advance(299ms);
        settle();
        EXPECT_EQ(requestsInFlight(), 0) << c.name;
        env.clock.advance(1ms);
        // A follow-up pull is sent a turn after the first one's answer is merged,
        // so quiet alone can come between them.
        ASSERT_TRUE(waitFor([&] { return pullQueries().size() >= c.pulls.size(); })) << c.name;
        // Gives a surplus pull time to show up before the lists are compared.
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_EQ(pullQueries(), c.pulls) << c.name;
    }
}

TEST_F(Reactions, AChangeSignalBeforeAnyMergedPullStartsTheLaunchPull)
{
    signIn();
    env.backend.script("GET", "/sync/pull", {FakeBackend::Reply::error(404, "no")});
    AppStore& s = makeStore(false);
    finish(s.reconciler().refreshFromServer()); // fails: nothing merged yet
    env.backend.clearRequests();
    s.reconciler().scheduleSSEPull();
    env.clock.advance(300ms);
    ASSERT_TRUE(waitFor([&] { return s.reconciler().hasPulledSinceLaunch(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(pullQueries(), QStringList{""});
}

TEST_F(Reactions, WakeFromSleepPullsYesterdayAndTodayThenEverything)
{
    AppStore& s = makeStore(false);
    systemEvents.emitDidWake(); // signed out
    settle();
    signIn();
    systemEvents.emitDidWake(); // no pull merged yet
    settle();
    EXPECT_EQ(env.backend.requestCount(), 0);

    finish(s.reconciler().refreshFromServer());
    env.backend.clearRequests();
    systemEvents.emitDidWake();
    settle();
    ASSERT_TRUE(waitFor([&] { return pullCount() == 2; }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(pullQueries(), (QStringList{"from=2025-03-03&to=2025-03-04", ""}));
}

TEST_F(Reactions, ActivationStartsTheLaunchPullOnlyUntilOneIsMerged)
{
    AppStore& s = makeStore(false);
    systemEvents.emitDidBecomeActive(); // signed out
    settle();
    EXPECT_EQ(env.backend.requestCount(), 0);

    signIn();
    systemEvents.emitDidBecomeActive();
    ASSERT_TRUE(waitFor([&] { return s.reconciler().hasPulledSinceLaunch(); }));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(pullCount(), 1);

    systemEvents.emitDidBecomeActive(); // merged, no check owed: nothing
    settle();
    EXPECT_EQ(requestsInFlight(), 0);
    EXPECT_EQ(pullCount(), 1);
}

TEST_F(Reactions, EachStreamConnectionAsksForTheLaunchPullUntilOneIsMerged)
{
    signIn();
    env.backend.script("GET", "/sync/pull", {FakeBackend::Reply::error(404, "no")});
    AppStore& s = makeStore();
    // The request is counted before its failure is handled, so the end of the launch pull is
    // awaited too.
    ASSERT_TRUE(waitFor([&] { return pullCount() == 1 && !s.reconciler().isLaunchPullRunning(); }));
    EXPECT_FALSE(s.reconciler().hasPulledSinceLaunch());

    // The server drops the stream; after the back-off it reconnects, and the new ":ok" pulls again.
    env.backend.closeStreams();
    ASSERT_TRUE(waitFor([&] { return stream->reconnectPending(); }));
    // retryDelay() is in seconds and the clock takes milliseconds: 1.5 becomes 1500.
    env.clock.advance(std::chrono::milliseconds(qint64(stream->retryDelay() * 1000)));
    ASSERT_TRUE(waitFor([&] { return s.reconciler().hasPulledSinceLaunch(); }));
    EXPECT_EQ(pullCount(), 2);
}
