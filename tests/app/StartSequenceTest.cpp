// The window comes first: the store reads its records after the window's first
// frame, then the defaults file's full check begins; without a frame the store
// still reads.
#include "app/StartSequence.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/TimeTick.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

class StartSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        AppStore::Dependencies deps{defaults.get(), &clock, &tick};
        deps.startLater = true;
        store = std::make_unique<AppStore>(deps);
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate), QTimeZone::utc()};
    TimeTick tick{QDateTime::fromString(QStringLiteral("2024-05-02T00:00:00Z"), Qt::ISODate)};
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
};

TEST_F(StartSequenceTest, TheStoreReadsAndTheFullCheckBeginsAfterTheFirstFrame)
{
    QQuickWindow window;
    window.resize(200, 100);
    QSignalSpy checked(defaults.get(), &SqliteUserDefaults::fullCheckFinished);
    StartSequence start(window, *store, *defaults, 1h); // only the frame can start it here
    EXPECT_FALSE(store->isStarted()) << "nothing is read before the window is on screen";

    window.show();
    ASSERT_TRUE(processEventsUntil([&] { return store->isStarted(); }));
    // the check may end while the loop above still runs: wait on the count, not for a new signal
    ASSERT_TRUE(processEventsUntil([&] { return checked.count() > 0; }, 30s));
    EXPECT_FALSE(checked.first().first().toBool()) << "a new file is whole";
}

TEST_F(StartSequenceTest, WithoutAFrameTheStoreStillReadsButTheFullCheckWaits)
{
    QQuickWindow window; // never shown: no frame comes
    QSignalSpy checked(defaults.get(), &SqliteUserDefaults::fullCheckFinished);
    StartSequence start(window, *store, *defaults, 10ms);

    ASSERT_TRUE(processEventsUntil([&] { return store->isStarted(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(checked.count(), 0);
}

} // namespace
