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

// A refused project takes back only itself: the time tracked under it stays,
// here and on the server, with the task no longer filed under it.
TEST_F(DroppedCreationTest, ARefusedProjectKeepsItsTasksAndTheirTime)
{
    signIn();
    outboxSends = true;
    AppStore& s = makeStore(false);
    outbox->setPaused(true);
    const QString project = s.createTag(QStringLiteral("Refused"));
    dictionary->setActiveTagId(project);
    const QString filed = *s.startTask(QStringLiteral("Filed"));
    const QString moved = *s.startTask(QStringLiteral("Moved"));
    dictionary->setActiveTagId(std::nullopt);
    s.assignTag(moved, std::nullopt);
    s.assignTag(moved, project);
    env.backend.script("POST", "/tags", {FakeBackend::Reply::error(422, "no")});
    outbox->setPaused(false);
    ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0 && !outbox->isDraining(); }));

    EXPECT_TRUE(s.tags().isEmpty());
    EXPECT_EQ(taskIds(), (QStringList{filed, moved}));
    for (const TaskModel& t : s.tasks())
        EXPECT_FALSE(t.tagId) << t.title.toStdString();
    EXPECT_EQ(s.timeEntries().size(), 2);
    EXPECT_EQ(s.switchLogs().size(), 2);
    EXPECT_EQ(storedRecords<TaskModel>(*defaults, AppStore::tasksKey), s.tasks());
    EXPECT_EQ(storedRecords<TimeEntry>(*defaults, AppStore::entriesKey), s.timeEntries());
    for (const QString& id : {filed, moved}) {
        const auto onServer = env.backend.record(ada, QStringLiteral("tasks"), id);
        ASSERT_TRUE(onServer);
        EXPECT_TRUE(onServer->value("tagId").isNull());
    }
    EXPECT_EQ(env.backend.records(ada, QStringLiteral("timeEntries")).size(), 2);
    EXPECT_EQ(env.backend.records(ada, QStringLiteral("switchLogs")).size(), 2);
    EXPECT_EQ(env.backend.requests("POST", "/tags").size(), 1);
}

} // namespace
