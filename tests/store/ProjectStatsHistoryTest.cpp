// What the projects page reads of the history without reading all of it: the
// entries of its window and, per task, the latest one before them.
#include "StoreFixture.h"
#include "store/StoreHistory.h"

#include <QSet>

namespace {

TimeEntry closed(const QString& id, const QString& taskId, const QString& from, const QString& to)
{
    return TimeEntry{id, taskId, from, to, 60'000, from};
}

TEST_F(StoreFixture, ProjectStatsReadTheWindowAndEachTasksLatestEntryOnly)
{
    put(SettingsKeys::tasks,
        toJsonArray(QList<TaskModel>{task("A", "2024-03-15T09:00:00.000Z", true), task("B"), task("C")}));
    put(SettingsKeys::timeEntries,
        toJsonArray(QList<TimeEntry>{closed("E0", "B", "2024-02-01T09:00:00.000Z", "2024-02-01T09:01:00.000Z"),
                                     closed("E1", "B", "2024-03-01T09:00:00+05:00", "2024-03-01T09:01:00+05:00"),
                                     entry("E2", "A", "2024-03-15T09:00:00.000Z"),
                                     closed("E3", "C", "2024-04-20T09:00:00.000Z", "2024-04-20T09:01:00.000Z"),
                                     closed("E5", "C", "2024-01-20T09:00:00.000Z", "2024-01-20T09:01:00.000Z"),
                                     closed("E4", "B", "2024-05-02T08:00:00.000Z", "2024-05-02T08:01:00.000Z")}));
    makeStore(); // stamps the rows
    Store& s = makeStore();
    ASSERT_FALSE(s.history().isWholeRead());

    QSet<QString> read;
    for (const TimeEntry& e : s.history().entriesForProjectStats(QStringLiteral("2024-04-03")))
        read.insert(e.id);
    // The window's, the open one, and each task's latest before the window;
    // E0 is older than B's latest (E1), so it is not read.
    EXPECT_EQ(read, (QSet<QString>{"E1", "E2", "E3", "E4", "E5"}));
    EXPECT_FALSE(s.history().isWholeRead());
}

} // namespace
