#include "platform/Clock.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SystemClockTest, ACancelledTimerNeverRuns)
{
    SystemClock clock;
    QObject context;
    int runs = 0;
    // Due at once: without the cancel it would run on the next pass of the event loop.
    const Clock::TimerId withContext = clock.schedule(0ms, &context, [&] { ++runs; });
    const Clock::TimerId withoutContext = clock.schedule(0ms, nullptr, [&] { ++runs; });
    clock.cancel(withContext);
    clock.cancel(withoutContext);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}
