#include "ui/design/Pacer.h"
#include "support/EventLoop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(PacerTest, ValueOverTime)
{
    struct Case
    {
        qint64 elapsed;
        bool reverses;
        bool ease;
        qreal value;
        bool easeOut = false;
    };
    const Case cases[] = {
        {0, false, false, 0},
        {450, false, false, 0.25},
        {1800, false, false, 0}, // starts over
        {2250, false, false, 0.25},
        {1800, true, false, 1}, // turns back
        {2250, true, false, 0.75},
        {3600, true, false, 0},
        {900, true, true, 0.5},
        {450, true, true, 0.1464466},        // ease in: slow at first
        {450, false, false, 0.578125, true}, // ease out: quick at first
        {1350, false, false, 0.984375, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_NEAR(Pacer::valueAt(c.elapsed, 1800, c.reverses, c.ease, c.easeOut), c.value, 1e-6);
    }
}

TEST(PacerTest, TicksOnlyWhileRunningAndNeverFasterThanAsked)
{
    Pacer pacer;
    EXPECT_FALSE(pacer.ticking()); // an idle view spends nothing
    pacer.setMaxFps(20);
    EXPECT_GE(pacer.tickInterval(), 50);
    pacer.setMaxFps(15);
    EXPECT_GE(pacer.tickInterval() * 15, 1000);
    pacer.setRunning(true);
    EXPECT_TRUE(pacer.ticking());
    pacer.setRunning(false);
    EXPECT_FALSE(pacer.ticking());
    pacer.setMaxFps(1000);
    EXPECT_GE(pacer.tickInterval(), 16);
}

// A one-pass pacer (a digit rolling in) ends on its end value and stops by
// itself; a restart begins at the start again, whether it was done or midway.
TEST(PacerTest, OnePassEndsAtItsEndAndStops)
{
    Pacer pacer;
    pacer.setOnce(true);
    pacer.setPeriod(60);
    pacer.setMaxFps(60);
    pacer.setEaseOut(true);
    QSignalSpy stopped(&pacer, &Pacer::runningChanged);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        stopped.clear();
        pacer.restart();
        const PacerState copied = pacer.state(); // as a node keeps it between syncs
        EXPECT_TRUE(pacer.running());
        EXPECT_EQ(pacer.value(), 0);
        ASSERT_TRUE(processEventsUntil([&] { return !pacer.running(); }));
        EXPECT_EQ(pacer.value(), 1);
        EXPECT_FALSE(pacer.ticking());
        EXPECT_EQ(pacer.state().value(), 1); // a node reads the same
        EXPECT_EQ(copied.value(), 1);        // even from a copy taken during the pass
    }
    // a restart midway starts over
    pacer.setPeriod(60'000);
    pacer.restart();
    ASSERT_TRUE(processEventsUntil([&] { return pacer.value() > 0; }));
    pacer.restart();
    EXPECT_EQ(pacer.value(), 0);
    EXPECT_TRUE(pacer.ticking());
}

// Pacers of one rate tick at the same moments, whenever each was started, so a
// window with several decorations draws one frame per tick, not one per pacer.
TEST(PacerTest, TicksFallOnWholeMultiplesOfTheInterval)
{
    const struct
    {
        qint64 now;
        int interval;
        int wait;
    } cases[] = {
        {0, 100, 100}, {1, 100, 99}, {99, 100, 1}, {100, 100, 100}, {123457, 50, 43}, {1'000'000'000'007, 100, 93},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pacer::untilNextTick(c.now, c.interval), c.wait) << c.now << " every " << c.interval;
}

} // namespace
