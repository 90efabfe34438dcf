/*
 * Checks how the store takes back a creation that was refused, and how it empties itself at
 * sign-out. A dropped POST removes the record it created, with what depends on it, inside one
 * transaction and without queueing anything in return; the PATCH, the DELETE and the unknown path
 * change nothing. Signing out clears the records, dictionary, view and profile keys and leaves the
 * outbox on the anonymous queue, with the user's own rows still stored. Setup passes through the
 * same recorder and outbox, so its traces have to be cleared before the step under test.
 */
#include "store/SyncRollback.h"
#include "SyncedStoreFixture.h"
#include "store/StoreHistory.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

#include "platform/SettingsKeys.h"

#include <QFile>

namespace {

class SyncRollbackTest : public SyncedStoreFixture
{
protected:
    // Passes no value for the optional argument, so the cases differ in method, path and entity id
    // alone.
    SyncOutbox::Op dropped(const QString& method, const QString& path, const QString& entityId) const
    {
        return outbox->makeOp(method, path, std::nullopt, entityId);
    }
};

TEST_F(SyncRollbackTest, ARefusedCreationIsTakenBackLocally)
{
    // The id lists name what must remain, in order. The saved list holds the recorder's events, so
    // it fixes the order of the writes too.
    struct Case
    {
        const char* name;
        SyncOutbox::Op op;
        QStringList tasks, entries, logs, tags, terms;
        QStringList saved;
    };
    const QStringList allTasks{"A", "B"}, allEntries{"EA", "EB"}, allLogs{"S1", "S2", "S3"}, allTags{"P", "Q"};
    // The recorder notes a plain "set " for a write inside a transaction; one made outside would
    // read "set (no transaction) " and fail the comparison.
    const QString tasksSet = "set " + SettingsKeys::tasks, entriesSet = "set " + SettingsKeys::timeEntries,
                  logsSet = "set " + SettingsKeys::switchLogs, tagsSet = "set " + SettingsKeys::tags,
                  dictSet = "set " + SettingsKeys::dictionaries;
    // Switch logs go by the task they lead to: with A refused, S1 (none to A) and S2 (B to A) are
    // removed, while S3 (A to B) stays. An id that is not stored still opens and commits a
    // transaction, with no write in it, whereas a PATCH or DELETE opens none. Refusing P also
    // saves the dictionary, because the active project is cleared there.
    const Case cases[] = {
        {"POST /tasks of the running task",
         dropped("POST", "/tasks", "A"),
         {"B"},
         {"EB"},
         {"S3"},
         allTags,
         {"K1", "K2"},
         {"begin", tasksSet, entriesSet, logsSet, "commit"}},
        {"POST /time-entries",
         dropped("POST", "/time-entries", "EB"),
         allTasks,
         {"EA"},
         allLogs,
         allTags,
         {"K1", "K2"},
         {"begin", entriesSet, "commit"}},
        {"POST /time-entries of an id no longer stored",
         dropped("POST", "/time-entries", "gone"),
         allTasks,
         allEntries,
         allLogs,
         allTags,
         {"K1", "K2"},
         {"begin", "commit"}},
        {"POST /switch-logs",
         dropped("POST", "/switch-logs", "S2"),
         allTasks,
         allEntries,
         {"S1", "S3"},
         allTags,
         {"K1", "K2"},
         {"begin", logsSet, "commit"}},
        {"POST /tags of the active project: what was filed under it keeps naming it",
         dropped("POST", "/tags", "P"),
         allTasks,
         allEntries,
         allLogs,
         {"Q"},
         {"K1", "K2"},
         {"begin", dictSet, tagsSet, "commit"}},
        {"POST /dictionaries (a new or an edited term)",
         dropped("POST", "/dictionaries", "K1"),
         allTasks,
         allEntries,
         allLogs,
         allTags,
         {"K2"},
         {"begin", dictSet, "commit"}},
        {"PATCH of a task",
         dropped("PATCH", "/tasks/A", "A"),
         allTasks,
         allEntries,
         allLogs,
         allTags,
         {"K1", "K2"},
         {}},
        {"DELETE of a task",
         dropped("DELETE", "/tasks/A", "A"),
         allTasks,
         allEntries,
         allLogs,
         allTags,
         {"K1", "K2"},
         {}},
        {"POST to an unknown path",
         dropped("POST", "/elsewhere", "A"),
         allTasks,
         allEntries,
         allLogs,
         allTags,
         {"K1", "K2"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskModel b = task("B");
        b.tagId = QStringLiteral("P");
        // The dictionary is filled before openWith, which empties the recorder and the outbox, so
        // this setup does not show among the events compared below.
        DictionaryManager& dict = makeDictionary();
        dict.setEntries({{"K1", "shard", "", QStringLiteral("P")}, {"K2", "indexer", "", std::nullopt}});
        dict.setActiveTagId(QStringLiteral("P"));
        Store& s = openWith({running("A"), b}, {entry("EA", "A", stamp()), entry("EB", "B", stamp())},
                            {switchLog("S1", std::nullopt, "A"), switchLog("S2", QStringLiteral("B"), "A"),
                             switchLog("S3", QStringLiteral("A"), "B")},
                            {TagModel{"P", "P", 0, stamp(), stamp()}, TagModel{"Q", "Q", 1, stamp(), stamp()}});
        QSignalSpy recomputeSpy(&s.records(), &StoreRecords::activeTaskChanged);

        s.rollback().handleDroppedOp(c.op);

        EXPECT_EQ(ids(s.tasks()), c.tasks);
        EXPECT_EQ(ids(s.timeEntries()), c.entries);
        EXPECT_EQ(ids(s.switchLogs()), c.logs);
        EXPECT_EQ(ids(s.tags()), c.tags);
        EXPECT_EQ(ids(dict.entries()), c.terms);
        EXPECT_EQ(recorder->takeEvents(), c.saved);
        // One signal per rollback that opened a transaction, even if the active task stays:
        // dropping S2 leaves A running and still gives 1.
        EXPECT_EQ(recomputeSpy.count(), c.saved.isEmpty() ? 0 : 1);
        // A is the one running task, so there is an active task exactly when A is kept.
        EXPECT_EQ(s.activeTask().has_value(), c.tasks.contains("A"));
        EXPECT_EQ(dict.activeTagId().has_value(), c.tags.contains("P"));
        EXPECT_EQ(s.tasksById().value("B").tagId, QStringLiteral("P")) << "tasks keep the id of a refused project";
        // With K1 gone, first() would be K2, which has no project.
        if (c.terms.contains("K1")) {
            EXPECT_EQ(dict.entries().first().tagId, QStringLiteral("P")) << "a term keeps its project like a task";
        }
        EXPECT_TRUE(queued().isEmpty()) << "nothing is sent back";
        // Opening the store reset this window, so a valid time here would come from the rollback.
        EXPECT_FALSE(suppression->suppressUntil().isValid());
    }
}

TEST_F(SyncRollbackTest, SignOutLeavesAFirstLaunchOnTodayAndTheAnonymousOutbox)
{
    // The user id is stored before the rebind, so that the operations below are queued under U1.
    defaults->setString(SettingsKeys::authUserId, QStringLiteral("U1"));
    outbox->rebindToCurrentUser();
    DictionaryManager& dict = makeDictionary();
    Store& s = openWith({running("A")}, {entry("EA", "A", stamp())}, {switchLog("S1", std::nullopt, "A")},
                        {TagModel{"P", "P", 0, stamp(), stamp()}});
    dict.addEntry(QStringLiteral("shard"), QString());
    dict.setActiveTagId(QStringLiteral("P"));
    dict.save();
    s.lifecycle().startTask(QStringLiteral("queued for U1"));
    // The sum counts one operation for the dictionary edit and five for starting a task while A
    // runs; the start at the end, with no task running, queues three.
    ASSERT_EQ(outbox->pendingCount(), 1 + 5);
    // The name is kept now because the outbox reports another collection after sign-out, and the
    // user's rows are counted by this one.
    const QString userQueue = outbox->collection();
    // Keys, dates and filter are moved off their first-launch state; otherwise the checks after
    // the reset would pass without it doing anything.
    for (const char* key : {"pendro.profile.role", "pendro.profile.useCase", "pendro.profile.source"})
        defaults->setString(QString::fromLatin1(key), QStringLiteral("x"));
    defaults->setBool(QStringLiteral("pendro.profile.pendingSync"), true);
    s.days().setCurrentDate(QStringLiteral("2024-04-01"));
    s.days().setEndDate(QStringLiteral("2024-04-07"));
    s.days().setProjectFilter(ProjectFilter::unassigned());
    defaults->remove(SettingsKeys::authUserId); // clearing the session removes the account keys first
    recorder->takeEvents();
    // Counted before the reset, to compare with the rows left in the file.
    const qsizetype userPending = outbox->pendingCount();

    s.rollback().resetForSignOut();

    EXPECT_TRUE(s.tasks().isEmpty() && s.timeEntries().isEmpty() && s.switchLogs().isEmpty() && s.tags().isEmpty());
    EXPECT_TRUE(s.days().tasksToShow().isEmpty() && s.days().dateEntries().isEmpty() && s.tasksById().isEmpty());
    EXPECT_FALSE(s.activeTask());
    EXPECT_FALSE(s.history().earliestDate());
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2024-05-02"));
    EXPECT_FALSE(s.days().endDate());
    EXPECT_EQ(s.days().projectFilter(), ProjectFilter::all());
    EXPECT_TRUE(dict.entries().isEmpty());
    EXPECT_FALSE(dict.activeTagId());
    for (const QString& key :
         {SettingsKeys::tasks, SettingsKeys::timeEntries, SettingsKeys::switchLogs, SettingsKeys::tags,
          SettingsKeys::dictionaries, QStringLiteral("pendro.profile.role"), QStringLiteral("pendro.profile.useCase"),
          QStringLiteral("pendro.profile.source"), QStringLiteral("pendro.profile.pendingSync")})
        EXPECT_FALSE(defaults->contains(key)) << key.toStdString();
    const QStringList events = recorder->takeEvents();
    EXPECT_EQ(events.first(), QStringLiteral("begin"));
    EXPECT_EQ(events.last(), QStringLiteral("commit"));
    // "begin", one event for each of the nine keys checked above, and "commit": 11 in all. The
    // outbox writes to the file directly, so its work is not among them.
    EXPECT_EQ(events.size(), 2 + 9);

    // Signed out: an empty anonymous queue; the user's operations wait in their own rows.
    EXPECT_EQ(outbox->collection(), OutboxRows::collectionForUser(QString()));
    EXPECT_EQ(outbox->pendingCount(), 0);
    qsizetype userRows = 0;
    // Reads the file itself, as the outbox no longer looks at this collection. An equal count
    // shows that the switch of queue left the user's rows where they were.
    defaults->readRows(userQueue, [&](const QString&, QByteArrayView) { ++userRows; });
    EXPECT_EQ(userRows, userPending);

    // A new session works with the same store.
    EXPECT_TRUE(s.lifecycle().startTask(QStringLiteral("after sign-out")));
    // The queue was empty a moment ago, so these three belong to the new start alone.
    EXPECT_EQ(outbox->pendingCount(), 3);
}

TEST_F(SyncRollbackTest, SignOutKeepsAsideStoredValuesItCouldNotRead)
{
    // Neither value reads as a record: the task has an id and nothing else, the dictionary entry a
    // hint but no term. Both are stored before the dictionary and the store open, since that is
    // when they are read.
    put(SettingsKeys::tasks, QByteArrayLiteral("[{\"id\":\"A\"}]"));
    put(SettingsKeys::dictionaries, QByteArrayLiteral("{\"entries\":[{\"hint\":\"no term\"}]}"));
    makeDictionary();
    // Uses open, not openWith, which would overwrite the stored tasks.
    Store& s = open();
    s.rollback().resetForSignOut();
    EXPECT_FALSE(defaults->contains(SettingsKeys::tasks));
    // The whole stored value survives the reset byte for byte under the suffixed key, although the
    // key it came from is gone.
    EXPECT_EQ(defaults->data(SettingsKeys::tasks + QStringLiteral(".unreadable")),
              QByteArrayLiteral("[{\"id\":\"A\"}]"));
    EXPECT_EQ(defaults->data(SettingsKeys::dictionaries + QStringLiteral(".unreadable")),
              QByteArrayLiteral("{\"entries\":[{\"hint\":\"no term\"}]}"));
}

} // namespace
