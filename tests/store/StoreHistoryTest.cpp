// What the history tells of the records it could not read.
#include "store/StoreHistory.h"
#include "StoreFixture.h"

#include <QSignalSpy>

namespace {

using StoreHistoryTest = StoreFixture;

}

// The user hears how many records could not be read (a task that is not shown,
// entries of the history read later), once: kept aside, they are not found again.
TEST_F(StoreHistoryTest, UnreadableRecordsAreToldOnce)
{
    put(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{task(QStringLiteral("A"))}));
    put(SettingsKeys::timeEntries, toJsonArray(QList<TimeEntry>{entry(QStringLiteral("E1"), QStringLiteral("A"),
                                                                      QStringLiteral("2024-01-02T08:00:00.000Z"))}));
    makeStore();
    store.reset();
    ASSERT_TRUE(defaults->putRow(SettingsKeys::tasks, QStringLiteral("B"), "{not json"));
    ASSERT_TRUE(defaults->putRow(SettingsKeys::tasks, QStringLiteral("C"), R"({"id":"C"})"));
    ASSERT_TRUE(defaults->putRow(SettingsKeys::timeEntries, QStringLiteral("E2"), "garbage",
                                 RowStamp{1'704'182'400'000, false, QStringLiteral("A")})); // an old one

    AppStore::Dependencies deps{defaults.get(), &clock, &tick};
    deps.startLater = true;
    store = std::make_unique<Store>(deps);
    QSignalSpy told(&store->history(), &StoreHistory::recordsKeptAside);
    EXPECT_TRUE(store->history().keptAsideNotice().isEmpty());
    store->start();
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(store->history().keptAsideNotice(), QStringLiteral("2 records could not be read and were kept aside."));
    store->ensureHistory();
    EXPECT_EQ(told.count(), 2);
    EXPECT_EQ(store->history().keptAsideNotice(), QStringLiteral("3 records could not be read and were kept aside."));
    store.reset();

    Store& again = makeStore();
    again.ensureHistory();
    EXPECT_TRUE(again.history().keptAsideNotice().isEmpty());
}
