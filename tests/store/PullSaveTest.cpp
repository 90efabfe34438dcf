/*
 * Seeds a store with tasks, time entries and switch records, feeds a hand-built server answer to
 * `merge().applyPull`, and checks what reached the storage. The fixture's `recorder` tells which
 * rows were written and can make one kind of read fail, and `history().isWholeRead()` tells
 * whether the merge had to load the older entries. Calling `open()` again replaces the current
 * store, so a reference from an earlier call must not be used after it, and results are mostly
 * judged on such a reopened store.
 */
#include "SyncedStoreFixture.h"

#include "store/StoreHistory.h"
#include "store/StoreMerge.h"
#include "store/SyncPull.h"

namespace {

using PullSaveTest = SyncedStoreFixture;

// A merge writes the records it changed, added or dropped, whatever the size of
// the history, and the records keep their stored order (a new order would rewrite
// every row).
TEST_F(PullSaveTest, AMergeWritesOnlyWhatItChangedAndKeepsTheStoredOrder)
{
    // The merge below pulls one day, 2024-05-02. Entries stamped `older` fall outside it, so their
    // absence from the answer must not remove them, while `e5` lies inside it and does get
    // dropped.
    const QString today = QStringLiteral("2024-05-02T09:00:00.000Z");
    const QString older = QStringLiteral("2024-04-20T09:00:00.000Z");
    Store& s = openWith({task("A"), task("B"), task("C")},
                        {entry("e1", "A", older), entry("e2", "B", today), entry("e3", "C", older),
                         entry("e5", "C", QStringLiteral("2024-05-02T10:00:00.000Z"))});
    (void)s.timeEntries();
    // The result is thrown away so that the rows written while seeding don't mix with those of the
    // merge.
    recorder->takeRowWrites();

    SyncPullResponse answer;
    TaskModel b = task("B");
    b.title = QStringLiteral("Renamed on the server");
    // A comes back as it was seeded and must cause no write. C is left out, yet has to stay, as
    // `e3` still belongs to it.
    answer.tasks = {task("A"), b};
    TimeEntry e2 = entry("e2", "B", today);
    e2.endedAt = QStringLiteral("2024-05-02T09:30:00.000Z");
    // `e4` is new and stands before `e2` here on purpose: the stored order must come out as e1,
    // e2, e3, e4, not follow the answer.
    answer.timeEntries = {entry("e4", "A", QStringLiteral("2024-05-02T11:00:00.000Z")), e2};
    s.merge().applyPull(answer, DayRange{QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02")}, {});

    QStringList writes = recorder->takeRowWrites();
    // Sorted because the test fixes which rows are written, not the order of the writes.
    writes.sort();
    SCOPED_TRACE(writes.join(u", ").toStdString());
    EXPECT_EQ(writes,
              QStringList({"put " + SettingsKeys::tasks + " B", "put " + SettingsKeys::timeEntries + " e2",
                           "put " + SettingsKeys::timeEntries + " e4", "remove " + SettingsKeys::timeEntries + " e5"}));

    // Copied before the store is reopened, to show that the order held in memory after the merge
    // is the one read back.
    const QStringList inMemory = ids(s.timeEntries());
    Store& reopened = open(); // `s` is gone
    EXPECT_EQ(ids(reopened.tasks()), QStringList({"A", "B", "C"}));
    EXPECT_EQ(reopened.tasks()[1].title, u"Renamed on the server");
    EXPECT_EQ(ids(reopened.timeEntries()), QStringList({"e1", "e2", "e3", "e4"}));
    EXPECT_EQ(inMemory, ids(reopened.timeEntries()));
    EXPECT_TRUE(reopened.timeEntries()[1].endedAt);
}

// A merge that leaves the older history unread gives what a merge over the whole
// history gives: tasks that only old entries refer to stay, a removed task takes its
// old entries and switch records along, an old entry the server changed is replaced.
TEST_F(PullSaveTest, AMergeWithoutTheOlderHistoryGivesWhatTheWholeHistoryGives)
{
    const auto at = [](const char* day) { return QString::fromLatin1(day) + QStringLiteral("T09:00:00.000Z"); };
    TaskModel b = task("B", at("2024-04-01"), false, QStringLiteral("done"));
    TaskModel c = task("C", at("2024-04-10"), false, QStringLiteral("done"));
    // D has no entry at all, and E is referred to only by `e1` from 2024-04-15. The whole pulls
    // below leave both out, so they cover a task without time and one that only older time refers
    // to.
    const QList<TaskModel> tasks{task("A", at("2024-05-02"), true), b, c, task("D", at("2024-04-12")),
                                 task("E", at("2024-05-01"))};
    TimeEntry c1 = entry("c1", "C", at("2024-04-10"));
    c1.endedAt = QStringLiteral("2024-04-10T10:00:00.000Z");
    const QList<TimeEntry> entries{entry("b2", "B", at("2024-03-01")), entry("b1", "B", at("2024-04-01")), c1,
                                   entry("e1", "E", at("2024-04-15")), entry("a1", "A", at("2024-05-02"))};
    // B is the target of `l1` and the source of `l2`, so deleting it meets switch records that
    // name it on either side.
    const QList<SwitchLog> logs{SwitchLog{"l1", std::nullopt, "B", at("2024-04-01"), std::nullopt, "manual"},
                                SwitchLog{"l2", QStringLiteral("B"), "C", at("2024-04-10"), std::nullopt, "voice"},
                                SwitchLog{"l3", QStringLiteral("C"), "A", at("2024-05-02"), std::nullopt, "voice"}};

    TaskModel deletedB = b;
    deletedB.status = QStringLiteral("deleted");
    TimeEntry changedC1 = c1;
    changedC1.endedAt = QStringLiteral("2024-04-10T11:00:00.000Z");
    const DayRange today{QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02")};
    struct Case
    {
        const char* name;
        QList<TaskModel> tasks;
        QList<TimeEntry> entries;
        std::optional<DayRange> range;
        // True where the merge can't do without the older entries.
        bool readsHistory = false;
    };
    // No range means a whole pull. The last case pulls 2024-04-01 to 2024-04-10, the days of `b1`
    // and `c1`, so the merge has to read old entries to compare them with the answer. In the case
    // before it, `a1` lies in the pulled day but is missing from the answer.
    const QList<Case> cases{
        {"whole pull of the running task alone", {tasks[0]}, {entries[4]}, std::nullopt},
        {"whole pull with a task deleted elsewhere", {tasks[0], deletedB}, {entries[4]}, std::nullopt},
        {"whole pull with an old entry changed", {tasks[0], c}, {entries[4], changedC1}, std::nullopt},
        {"ranged pull of today without its entry", {tasks[0]}, {}, today},
        {"ranged pull of older days",
         {b},
         {},
         DayRange{QStringLiteral("2024-04-01"), QStringLiteral("2024-04-10")},
         true},
    };
    // Reopens the store and lists its records as JSON text, so that a difference in a written
    // field or in the order shows up. Any `Store&` taken earlier is dead after this call.
    const auto storedNow = [this] {
        Store& s = open();
        QStringList out;
        for (const TaskModel& t : s.tasks())
            out << QString::fromUtf8(toJson(t));
        for (const TimeEntry& e : s.timeEntries())
            out << QString::fromUtf8(toJson(e));
        for (const SwitchLog& l : s.switchLogs())
            out << QString::fromUtf8(toJson(l));
        return out;
    };
    // Inside the loop `c` is the case and hides the task `c` above.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncPullResponse answer;
        answer.tasks = c.tasks;
        answer.timeEntries = c.entries;

        // The reference run: `timeEntries()` loads the whole history before the merge starts.
        openWith(tasks, entries, logs);
        Store& whole = open();
        (void)whole.timeEntries();
        whole.merge().applyPull(answer, c.range, {});
        const QStringList expected = storedNow();

        // Seeded again, since the first merge has already changed the stored records.
        openWith(tasks, entries, logs);
        Store& part = open();
        // Without this precondition both runs would merge over a full history and their equality
        // would prove nothing.
        ASSERT_FALSE(part.history().isWholeRead());
        part.merge().applyPull(answer, c.range, {});
        // Has to be asked before `storedNow()`, which replaces this store.
        EXPECT_EQ(part.history().isWholeRead(), c.readsHistory);
        EXPECT_EQ(storedNow(), expected);
    }
}

// When the tasks that unread time refers to cannot be listed, the merge reads the
// whole history rather than take such a task for unused.
TEST_F(PullSaveTest, AMergeThatCannotListTheOwnersReadsTheWholeHistory)
{
    // `e-old` is the one thing that refers to this finished task, and it lies in the part of the
    // history a fresh store leaves unread.
    TaskModel old = task("OLD", QStringLiteral("2024-04-01T09:00:00.000Z"), false, QStringLiteral("done"));
    Store& s = openWith({task("A"), old}, {entry("e-old", "OLD", QStringLiteral("2024-04-01T09:00:00.000Z")),
                                           entry("e1", "A", QStringLiteral("2024-05-02T09:00:00.000Z"))});
    (void)s;
    Store& launched = open();
    ASSERT_FALSE(launched.history().isWholeRead());
    // Set after the launch, so that the failure meets the merge.
    recorder->failOwnerReads = true;
    SyncPullResponse answer;
    answer.tasks = {task("A")};
    answer.timeEntries = {entry("e1", "A", QStringLiteral("2024-05-02T09:00:00.000Z"))};
    launched.merge().applyPull(answer, std::nullopt, {});
    EXPECT_TRUE(launched.history().isWholeRead());
    // The whole pull doesn't mention OLD, so it survives because the merge found `e-old` after
    // reading everything.
    EXPECT_EQ(ids(launched.tasks()), (QStringList{"A", "OLD"}));
}

} // namespace
