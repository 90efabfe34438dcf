#include "telemetry/HangWatchdog.h"

#include "support/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

// However long the loop waited for events, the wait was no hang: the watchdog
// records nothing and reports nothing when work starts again.
TEST(HangWatchdog, AnIdleLoopIsNeverAHang)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("hang.json"));
    QList<std::chrono::milliseconds> ended;
    HangWatchdog watchdog({record, {}, 2000ms, 250ms, [&](std::chrono::milliseconds length) { ended.append(length); }, {}});
    watchdog.beat(1000ms);
    watchdog.rest(1100ms);
    watchdog.check(60000ms);
    EXPECT_FALSE(QFile::exists(record));
    watchdog.beat(60000ms);
    watchdog.check(61000ms);
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(ended.isEmpty());
    // A hang that ends with the loop going to wait is reported then.
    watchdog.check(62000ms);
    ASSERT_TRUE(QFile::exists(record));
    watchdog.rest(62500ms);
    EXPECT_EQ(ended, (QList<std::chrono::milliseconds>{2500ms}));
    EXPECT_FALSE(QFile::exists(record));
}

// Started on a waiting loop, the watchdog sets no timer on it and its own thread
// waits without a deadline; work on the loop wakes it, and it rests again after.
TEST(HangWatchdog, AnIdleLoopWakesNothing)
{
    QTemporaryDir dir;
    std::atomic<int> rests = 0;
    QEventLoop loop;
    HangWatchdog watchdog({dir.filePath(QStringLiteral("hang.json")), {}, 200ms, 50ms, {}, [&] {
                               ++rests;
                               QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                           }});
    watchdog.start();
    loop.exec();
    EXPECT_GE(rests, 1);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&watchdog).isEmpty());
    const int before = rests;
    QTimer::singleShot(0, [] {}); // some work, then the loop waits again
    loop.exec();
    EXPECT_GT(rests, before);
    watchdog.stop();
}

// An event that holds the main thread past the threshold is recorded while it
// lasts and reported with its length once the loop answers again.
TEST(HangWatchdog, AHungEventIsFoundWhileTheLoopIsWatched)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("hang.json"));
    QList<std::chrono::milliseconds> ended;
    HangWatchdog watchdog({record, {}, 100ms, 50ms, [&](std::chrono::milliseconds length) { ended.append(length); }, {}});
    watchdog.start();
    bool recorded = false;
    QTimer::singleShot(0, [&] {
        const auto guard = std::chrono::steady_clock::now() + 20s;
        while (!(recorded = QFile::exists(record)) && std::chrono::steady_clock::now() < guard)
            std::this_thread::yield();
    });
    ASSERT_TRUE(processEventsUntil([&] { return !ended.isEmpty(); }));
    EXPECT_TRUE(recorded);
    EXPECT_GE(ended.first(), 100ms);
    EXPECT_FALSE(QFile::exists(record));
    watchdog.stop();
}

// A loop kept busy by many short events answers all along: no hang.
TEST(HangWatchdog, ALoopBusyWithShortEventsIsNoHang)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("hang.json"));
    QList<std::chrono::milliseconds> ended;
    HangWatchdog watchdog({record, {}, 1000ms, 50ms, [&](std::chrono::milliseconds length) { ended.append(length); }, {}});
    watchdog.start();
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    bool done = false;
    std::function<void()> next = [&] {
        if (std::chrono::steady_clock::now() >= until)
            done = true;
        else
            QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(ended.isEmpty());
    watchdog.stop();
}
