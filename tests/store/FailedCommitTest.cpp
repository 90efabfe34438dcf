#include "platform/SettingsKeys.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/StoreMerge.h"
#include "store/SyncPull.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/UnsavedChanges.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"
#include "support/StoredRecords.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A stored value of the former layout with an unreadable record: when the move into
// rows cannot commit, the store works from the old value, and the save that
// finally commits still keeps the unreadable bytes aside.
class FailedCommitTest : public ::testing::Test
{
protected:
    const QByteArray raw =
        R"([{"id":"A","title":"ok","status":"open","isActive":false,"createdAt":"c","updatedAt":"u","sortOrder":0,"colorIndex":0},)"
        R"({"id":"B","status":"open"}])";
    const QString backupKey = SettingsKeys::tasks + QStringLiteral(".unreadable");

    void SetUp() override
    {
        defaults.setData(SettingsKeys::tasks, raw);
        defaults.failNextCommit(); // the move into rows at load
        owned = std::make_unique<AppStore>(AppStore::Dependencies{&defaults, &clock, &tick});
        ASSERT_EQ(store().tasks().size(), 1);
        ASSERT_EQ(defaults.data(SettingsKeys::tasks), raw);
    }

    void expectMovedWhole()
    {
        EXPECT_EQ(defaults.data(backupKey), raw);
        EXPECT_FALSE(defaults.contains(SettingsKeys::tasks));
        EXPECT_EQ(storedRecords<TaskModel>(defaults, SettingsKeys::tasks), store().tasks());
    }

    MemoryUserDefaults defaults;
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate)};
    TimeTick tick{clock.now()};
    std::unique_ptr<AppStore> owned;
    AppStore& store() { return *owned; }
};

TEST_F(FailedCommitTest, TaskOperation)
{
    defaults.failNextCommit();
    store().lifecycle().startTask(QStringLiteral("first"));
    EXPECT_EQ(defaults.data(SettingsKeys::tasks), raw);
    EXPECT_FALSE(defaults.contains(backupKey));

    store().lifecycle().startTask(QStringLiteral("second"));
    EXPECT_EQ(store().tasks().size(), 3);
    expectMovedWhole();
}

TEST_F(FailedCommitTest, MergeOfAPull)
{
    SyncPullResponse response;
    response.tasks = store().tasks();
    defaults.failNextCommit();
    store().merge().applyPull(response, std::nullopt, {});
    EXPECT_EQ(defaults.data(SettingsKeys::tasks), raw);
    EXPECT_FALSE(defaults.contains(backupKey));

    store().merge().applyPull(response, std::nullopt, {});
    expectMovedWhole();
}

} // namespace

namespace {

TEST(DictionaryFailedCommit, AnUnreadableValueIsStillKeptAsideAfterARolledBackSave)
{
    const QByteArray raw = R"({"entries":[{"term":"ok"},{"id":7,"term":"bad id"}]})";
    const QString backupKey = SettingsKeys::dictionaries + QStringLiteral(".unreadable");
    MemoryUserDefaults defaults;
    defaults.setData(SettingsKeys::dictionaries, raw);
    ManualClock clock;
    DictionaryManager dictionary({&defaults, &clock});

    {
        UserDefaults::Group group(defaults); // a pull's transaction holding the dictionary's save
        defaults.failNextCommit();
        dictionary.addEntry(QStringLiteral("first"), QString());
    }
    EXPECT_EQ(defaults.data(SettingsKeys::dictionaries), raw);
    EXPECT_FALSE(defaults.contains(backupKey));

    dictionary.addEntry(QStringLiteral("second"), QString());
    EXPECT_EQ(defaults.data(backupKey), raw);
    dictionary.addEntry(QStringLiteral("third"), QString()); // our own value is never taken for unreadable
    EXPECT_FALSE(defaults.contains(backupKey + QStringLiteral("-2")));
    EXPECT_EQ(dictionary.entries().size(), 4);
}

} // namespace

namespace {

// A save that does not reach the disk (a full disk): the change stays in memory,
// the user is told, and the save is tried again until it lands.
TEST(FailedSave, IsShownKeptAndRetriedUntilItLands)
{
    MemoryUserDefaults defaults;
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate)};
    TimeTick tick{clock.now()};
    AppStore store(AppStore::Dependencies{&defaults, &clock, &tick});
    QSignalSpy shown(&store.unsaved(), &UnsavedChanges::saveErrorChanged);

    defaults.failNextCommit();
    const auto id = store.lifecycle().startTask(QStringLiteral("Report"));
    ASSERT_TRUE(id);
    EXPECT_EQ(store.unsaved().saveError(), UnsavedChanges::saveFailedMessage);
    EXPECT_EQ(shown.count(), 1);
    ASSERT_EQ(store.tasks().size(), 1) << "kept in memory";
    EXPECT_TRUE(storedRecords<TaskModel>(defaults, SettingsKeys::tasks).isEmpty());

    defaults.failNextCommit();
    clock.advance(std::chrono::seconds(5)); // the first retry fails too
    EXPECT_EQ(store.unsaved().saveError(), UnsavedChanges::saveFailedMessage);
    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(store.unsaved().saveError().isEmpty());
    EXPECT_EQ(storedRecords<TaskModel>(defaults, SettingsKeys::tasks), store.tasks());
    EXPECT_EQ(storedRecords<TimeEntry>(defaults, SettingsKeys::timeEntries), store.timeEntries());
    EXPECT_EQ(storedRecords<SwitchLog>(defaults, SettingsKeys::switchLogs), store.switchLogs());
    EXPECT_TRUE(store.retrySave()) << "nothing left unsaved";
}

} // namespace
