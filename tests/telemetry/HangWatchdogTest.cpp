#include "telemetry/HangWatchdog.h"

#include "support/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

// Once a hang is found the watched thread's stack is asked for, again at each look
// until one comes; the record and the ended hang carry it, and the next hang is
// sampled afresh.
TEST(HangWatchdog, AHangCarriesTheSampleTakenWhenItWasFound)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("hang.json"));
    const QJsonObject first{{QStringLiteral("frames"), QJsonArray{QStringLiteral("app+0x1")}}};
    const QJsonObject second{{QStringLiteral("frames"), QJsonArray{QStringLiteral("app+0x2")}}};
    const QList<QJsonObject> samples = {{}, first, second}; // the first time, the thread did not answer
    int asked = 0;
    QList<QJsonObject> ended;
    HangWatchdog watchdog({record,
                           {{QStringLiteral("build"), QStringLiteral("42")}},
                           2000ms,
                           250ms,
                           [&](std::chrono::milliseconds, const QJsonObject& sample) { ended.append(sample); },
                           {},
                           [&] { return samples.value(asked++); }});
    watchdog.beat(1000ms);
    watchdog.check(3000ms);
    ASSERT_TRUE(HangWatchdog::readRecord(record));
    EXPECT_FALSE(HangWatchdog::readRecord(record)->second.contains(QStringLiteral("frames")));
    watchdog.check(3250ms);
    watchdog.check(3500ms);
    EXPECT_EQ(asked, 2);
    const auto kept = HangWatchdog::readRecord(record);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->first, 2500ms);
    EXPECT_EQ(kept->second.value(QStringLiteral("frames")), first.value(QStringLiteral("frames")));
    EXPECT_EQ(kept->second.value(QStringLiteral("build")).toString(), u"42");
    watchdog.beat(3600ms);
    EXPECT_EQ(ended, QList<QJsonObject>{first});

    watchdog.check(5600ms);
    watchdog.rest(5700ms);
    EXPECT_EQ(ended, (QList<QJsonObject>{first, second}));
    EXPECT_EQ(asked, 3);
}

// However long the loop waited for events, the wait was no hang: the watchdog
// records nothing and reports nothing when work starts again.
TEST(HangWatchdog, AnIdleLoopIsNeverAHang)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("hang.json"));
    QList<std::chrono::milliseconds> ended;
    HangWatchdog watchdog({record,
                           {},
                           2000ms,
                           250ms,
                           [&](std::chrono::milliseconds length, const QJsonObject&) { ended.append(length); },
                           {},
                           {}});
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
    HangWatchdog watchdog({dir.filePath(QStringLiteral("hang.json")),
                           {},
                           200ms,
                           50ms,
                           {},
                           [&] {
                               ++rests;
                               QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                           },
                           {}});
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
    HangWatchdog watchdog({record,
                           {},
                           100ms,
                           50ms,
                           [&](std::chrono::milliseconds length, const QJsonObject&) { ended.append(length); },
                           {},
                           {}});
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
    HangWatchdog watchdog({record,
                           {},
                           1000ms,
                           50ms,
                           [&](std::chrono::milliseconds length, const QJsonObject&) { ended.append(length); },
                           {},
                           {}});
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
