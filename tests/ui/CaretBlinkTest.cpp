#include "ui/design/CaretBlink.h"
#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <gtest/gtest.h>

namespace {

// Turns fall on whole multiples of the half flash, whenever the caret started;
// one that just showed (focus, typing) stays a whole half flash at least.
TEST(CaretBlinkTest, TurnsFallOnTheSharedTicks)
{
    const struct
    {
        qint64 now;
        bool justShown;
        int wait;
    } cases[] = {
        {1000, false, 500}, {1001, false, 499}, {1499, false, 1},   {1000, true, 1000},
        {1001, true, 999},  {1499, true, 501},  {1500, true, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaretBlink::untilTurn(c.now, 500, c.justShown), c.wait) << c.now << (c.justShown ? " shown" : "");
}

TEST(CaretBlinkTest, BlinksOnlyWhileActiveAndShowsAgainOnTyping)
{
    if (QGuiApplication::styleHints()->cursorFlashTime() < 2)
        GTEST_SKIP() << "this desktop's caret does not blink";
    CaretBlink blink;
    EXPECT_FALSE(blink.shown());
    EXPECT_FALSE(blink.blinking()); // an unfocused field spends nothing

    blink.setActive(true);
    EXPECT_TRUE(blink.shown());
    EXPECT_TRUE(blink.blinking());
    ASSERT_TRUE(processEventsUntil([&] { return !blink.shown(); }));
    blink.restart(); // a key pressed while it was off
    EXPECT_TRUE(blink.shown());
    ASSERT_TRUE(processEventsUntil([&] { return !blink.shown(); }));
    ASSERT_TRUE(processEventsUntil([&] { return blink.shown(); }));

    blink.setActive(false);
    EXPECT_FALSE(blink.shown());
    EXPECT_FALSE(blink.blinking());
    blink.restart(); // typing without focus does not wake it
    EXPECT_FALSE(blink.shown());
    EXPECT_FALSE(blink.blinking());
}

} // namespace
