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

} // namespace
