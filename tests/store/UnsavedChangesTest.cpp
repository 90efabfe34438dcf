#include "store/UnsavedChanges.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString failed =
    QStringLiteral("Your latest changes could not be saved. They are kept, and saving is tried again.");

struct Unsaved
{
    ManualClock clock;
    int retries = 0;
    UnsavedChanges changes{clock, [this] { ++retries; }};
};

// Failures in a row are told once and retried by one timer, every 5 s, until one
// save commits; the tasks started meanwhile are not saved until then.
TEST(UnsavedChanges, FailuresAreToldOnceAndRetriedByOneTimerUntilASaveCommits)
{
    Unsaved u;
    QSignalSpy told(&u.changes, &UnsavedChanges::saveErrorChanged);
    u.changes.settled(false);
    u.changes.settled(false); // the outbox's own save fails in the same moment
    EXPECT_EQ(u.changes.saveError(), failed);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(u.clock.pendingTimers(), 1) << "one retry waits, however many saves failed";

    u.changes.startedUnsaved(QStringLiteral("T1"));
    EXPECT_TRUE(u.changes.notYetSaved(QStringLiteral("T1")));
    u.clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(u.retries, 0);
    u.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(u.retries, 1);

    u.changes.settled(false); // the retry failed too: another in 5 s
    u.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(u.retries, 2);

    QSignalSpy saved(&u.changes, &UnsavedChanges::notYetSavedChanged);
    u.changes.settled(true);
    EXPECT_TRUE(u.changes.saveError().isEmpty());
    EXPECT_EQ(told.count(), 2);
    EXPECT_FALSE(u.changes.notYetSaved(QStringLiteral("T1")));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(u.clock.pendingTimers(), 0);
}

TEST(UnsavedChanges, ATaskStartedWhileSavesCommitIsSaved)
{
    Unsaved u;
    QSignalSpy spy(&u.changes, &UnsavedChanges::notYetSavedChanged);
    u.changes.settled(true);
    u.changes.startedUnsaved(QStringLiteral("T1"));
    EXPECT_FALSE(u.changes.notYetSaved(QStringLiteral("T1")));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(u.clock.pendingTimers(), 0);
}

TEST(UnsavedChanges, ThePendingRetryEndsWithIt)
{
    ManualClock clock;
    int retries = 0;
    {
        UnsavedChanges changes(clock, [&] { ++retries; });
        changes.settled(false);
    }
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
