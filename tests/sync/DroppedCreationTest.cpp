/*
 * Checks what is undone when the server refuses a creation with a 422 answer. The tests sign in,
 * let the outbox really send, script one refusal and wait for the queue to empty, then compare the
 * store, the saved records and the fake server. A refused task takes its entry and switch record
 * with it, while a refused project leaves its tasks and terms in place.
 */
#include "SyncFixture.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"

namespace {

using DroppedCreationTest = SyncFixture;

// A refused task creation takes back, on this machine, the task and what was
// queued with it: its time entry and its switch record never reach the server.
TEST_F(DroppedCreationTest, ARefusedTaskIsTakenBackWithItsEntryAndSwitchRecord)
{
    signIn();
    // Set before the store is opened; with an outbox that cannot send, the queue would never
    // empty.
    outboxSends = true;
    AppStore& s = makeStore(false);
    const QString kept = *s.lifecycle().startTask(QStringLiteral("Kept"));
    // The first task must be fully sent before the refusal is scripted, or its own creation would
    // receive the 422.
    ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0; }));

    env.backend.script("POST", "/tasks", {FakeBackend::Reply::error(422, "no")});
    const QString refused = *s.lifecycle().startTask(QStringLiteral("Refused"));
    ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0; }));

    EXPECT_EQ(taskIds(), QStringList({kept}));
    // Starting the second task stopped the first, and taking the second back does not start the
    // first again.
    EXPECT_FALSE(s.activeTask()) << "the refused task was the running one";
    for (const TimeEntry& e : s.timeEntries())
        EXPECT_NE(e.taskId, refused);
    for (const SwitchLog& l : s.switchLogs())
        EXPECT_NE(l.toTaskId, refused);
    // Opens the database file separately, to read what was saved and not what the running store
    // holds.
    SqliteUserDefaults file(dir.filePath(QStringLiteral("defaults.sqlite")));
    for (const TaskModel& t : storedRecords<TaskModel>(file, SettingsKeys::tasks))
        EXPECT_NE(t.id, refused);
    for (const TimeEntry& e : storedRecords<TimeEntry>(file, SettingsKeys::timeEntries))
        EXPECT_NE(e.taskId, refused);
    EXPECT_EQ(env.backend.requests("POST", "/time-entries").size(), 1) << "only the kept task's entry was sent";
    EXPECT_EQ(outbox->drain().status().lastRejection(), OutboxDrain::rejectedMessage);
}

// A refused project takes back only itself: what was filed under it, with the
// time tracked on it, stays here and reaches the server, still naming the
// project on both sides, so that the two agree.
TEST_F(DroppedCreationTest, ARefusedProjectKeepsWhatWasFiledUnderIt)
{
    signIn();
    outboxSends = true;
    AppStore& s = makeStore(false);
    // Paused so that everything below is queued behind the project's creation before its refusal
    // arrives.
    outbox->drain().setPaused(true);
    const QString project = s.projects().createTag(QStringLiteral("Refused"));
    // A task started while a project is active here is filed under it, which is how "Filed" gets
    // its project without a call to assignTag.
    dictionary->setActiveTagId(project);
    const QString filed = *s.lifecycle().startTask(QStringLiteral("Filed"));
    const QString moved = *s.lifecycle().startTask(QStringLiteral("Moved"));
    dictionary->setActiveTagId(std::nullopt);
    // Moving the task out and back queues later changes that name the project, besides the task's
    // creation.
    s.projects().assignTag(moved, std::nullopt);
    s.projects().assignTag(moved, project);
    dictionary->addProjectEntry(project, QStringLiteral("shard"), QString());
    dictionary->addEntry(QStringLiteral("indexer"), QString());
    // Made active again so that the refusal has a selection to clear, checked below.
    dictionary->setActiveTagId(project);
    env.backend.script("POST", "/tags", {FakeBackend::Reply::error(422, "no")});
    outbox->drain().setPaused(false);
    // An empty queue is not enough: the drain must also have ended before both sides are compared.
    ASSERT_TRUE(waitFor([&] { return outbox->pendingCount() == 0 && !outbox->drain().isDraining(); }));

    EXPECT_TRUE(s.tags().isEmpty());
    EXPECT_EQ(taskIds(), (QStringList{filed, moved}));
    // The project is gone from the list, yet its id stays on the tasks.
    for (const TaskModel& t : s.tasks())
        EXPECT_EQ(t.tagId, project) << t.title.toStdString();
    EXPECT_EQ(s.timeEntries().size(), 2);
    EXPECT_EQ(s.switchLogs().size(), 2);
    EXPECT_EQ(storedRecords<TaskModel>(*defaults, SettingsKeys::tasks), s.tasks());
    EXPECT_EQ(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries), s.timeEntries());
    for (const QString& id : {filed, moved}) {
        const auto onServer = env.backend.record(ada, QStringLiteral("tasks"), id);
        ASSERT_TRUE(onServer);
        EXPECT_EQ(onServer->value("tagId").toString(), project);
    }
    EXPECT_EQ(env.backend.records(ada, QStringLiteral("timeEntries")).size(), 2);
    EXPECT_EQ(env.backend.records(ada, QStringLiteral("switchLogs")).size(), 2);
    // One request in all: a refused creation is not sent again.
    EXPECT_EQ(env.backend.requests("POST", "/tags").size(), 1);

    // The terms: the same here and on the server, the project's one still under it.
    ASSERT_EQ(dictionary->entries().size(), 2);
    EXPECT_EQ(dictionary->entries().first().tagId, project);
    EXPECT_FALSE(dictionary->activeTagId());
    EXPECT_EQ(env.backend.records(ada, QStringLiteral("dictionaries")).size(), 2);
    for (const DictionaryManager::DictEntry& term : dictionary->entries()) {
        const auto onServer = env.backend.record(ada, QStringLiteral("dictionaries"), term.id);
        ASSERT_TRUE(onServer) << term.term.toStdString();
        EXPECT_EQ(onServer->value("term").toString(), term.term);
        // A JSON null becomes nullopt, so the term without a project compares equal to its local
        // copy.
        EXPECT_EQ(onServer->value("tagId").isNull() ? std::nullopt : std::optional(onServer->value("tagId").toString()),
                  term.tagId)
            << term.term.toStdString();
    }
}

} // namespace
