#include "SyncedStoreFixture.h"

#include "backend/SyncPull.h"

namespace {

class PullSaveTest : public SyncedStoreFixture
{
protected:
    static QStringList ids(const auto& records)
    {
        QStringList out;
        for (const auto& r : records)
            out << r.id;
        return out;
    }
};

// A merge writes the records it changed, added or dropped, whatever the size of
// the history, and the records keep their stored order (a new order would rewrite
// every row).
TEST_F(PullSaveTest, AMergeWritesOnlyWhatItChangedAndKeepsTheStoredOrder)
{
    const QString today = QStringLiteral("2024-05-02T09:00:00.000Z");
    const QString older = QStringLiteral("2024-04-20T09:00:00.000Z");
    Store& s = openWith({task("A"), task("B"), task("C")},
                        {entry("e1", "A", older), entry("e2", "B", today), entry("e3", "C", older),
                         entry("e5", "C", QStringLiteral("2024-05-02T10:00:00.000Z"))});
    (void)s.timeEntries();
    recorder->takeRowWrites();

    SyncPullResponse answer;
    TaskModel b = task("B");
    b.title = QStringLiteral("Renamed on the server");
    answer.tasks = {task("A"), b};
    TimeEntry e2 = entry("e2", "B", today);
    e2.endedAt = QStringLiteral("2024-05-02T09:30:00.000Z");
    answer.timeEntries = {entry("e4", "A", QStringLiteral("2024-05-02T11:00:00.000Z")), e2};
    s.applyPull(answer, DayRange{QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02")}, {});

    QStringList writes = recorder->takeRowWrites();
    writes.sort();
    SCOPED_TRACE(writes.join(u", ").toStdString());
    EXPECT_EQ(writes, QStringList({"put " + AppStore::tasksKey + " B", "put " + AppStore::entriesKey + " e2",
                                   "put " + AppStore::entriesKey + " e4", "remove " + AppStore::entriesKey + " e5"}));

    Store& reopened = open();
    EXPECT_EQ(ids(reopened.tasks()), QStringList({"A", "B", "C"}));
    EXPECT_EQ(reopened.tasks()[1].title, u"Renamed on the server");
    EXPECT_EQ(ids(reopened.timeEntries()), QStringList({"e1", "e2", "e3", "e4"}));
    EXPECT_EQ(ids(s.timeEntries()), ids(reopened.timeEntries()));
    EXPECT_TRUE(reopened.timeEntries()[1].endedAt);
}

} // namespace
