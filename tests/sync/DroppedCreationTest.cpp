#include "SyncFixture.h"

namespace {

using DroppedCreationTest = SyncFixture;

// A refused task creation takes back, on this machine, the task and what was
// queued with it: its time entry and its switch record never reach the server.
TEST_F(DroppedCreationTest, ARefusedTaskIsTakenBackWithItsEntryAndSwitchRecord)
{
    signIn();
    outboxSends = true;
    AppStore& s = makeStore(false);
    const QString kept = *s.startTask(QStringLiteral("Kept"));
    ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0; }));

    env.backend.script("POST", "/tasks", {FakeBackend::Reply::error(422, "no")});
    const QString refused = *s.startTask(QStringLiteral("Refused"));
    ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0; }));

    EXPECT_EQ(taskIds(), QStringList({kept}));
    EXPECT_FALSE(s.activeTask()) << "the refused task was the running one";
    for (const TimeEntry& e : s.timeEntries())
        EXPECT_NE(e.taskId, refused);
    for (const SwitchLog& l : s.switchLogs())
        EXPECT_NE(l.toTaskId, refused);
    SqliteUserDefaults file(dir.filePath(QStringLiteral("defaults.sqlite")));
    for (const TaskModel& t : storedRecords<TaskModel>(file, AppStore::tasksKey))
        EXPECT_NE(t.id, refused);
    for (const TimeEntry& e : storedRecords<TimeEntry>(file, AppStore::entriesKey))
        EXPECT_NE(e.taskId, refused);
    EXPECT_EQ(env.backend.requests("POST", "/time-entries").size(), 1) << "only the kept task's entry was sent";
    EXPECT_EQ(outbox->lastRejection(), SyncOutbox::rejectedMessage);
}

} // namespace
