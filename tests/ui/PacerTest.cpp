#include "ui/design/Pacer.h"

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
        {450, true, true, 0.1464466}, // ease in: slow at first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_NEAR(Pacer::valueAt(c.elapsed, 1800, c.reverses, c.ease), c.value, 1e-6);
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
