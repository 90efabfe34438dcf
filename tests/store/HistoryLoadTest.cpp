// A launch reads the tasks, the open entries and the last days; the older history
// is read when something needs it, and is then exactly what a full read gives.
#include "StoreFixture.h"
#include "store/StoreHistory.h"
#include "store/SyncOutbox.h"
#include "store/SyncRollback.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"
#include "support/EventLoop.h"

namespace {

TimeEntry closedEntry(const QString& id, const QString& taskId, const QString& from, const QString& to, qint64 ms)
{
    return TimeEntry{id, taskId, from, to, ms, from};
}

SwitchLog switchLog(const QString& id, const QString& from, const QString& to, const QString& at)
{
    return SwitchLog{id, from, to, at, std::nullopt, QStringLiteral("voice")};
}

class HistoryLoadTest : public StoreFixture
{
protected:
    // Task A was left running in March (its entry is still open); B and C have old and recent time.
    void SetUp() override
    {
        StoreFixture::SetUp();
        put(SettingsKeys::tasks,
            toJsonArray(QList<TaskModel>{task("A", "2024-03-15T09:00:00.000Z", true), task("B"), task("C")}));
        put(SettingsKeys::timeEntries,
            toJsonArray(QList<TimeEntry>{
                closedEntry("E1", "B", "2024-03-01T09:00:00.000Z", "2024-03-01T10:00:00.000Z", 3'600'000),
                entry("E2", "A", "2024-03-15T09:00:00.000Z"),
                closedEntry("E3", "C", "2024-04-20T09:00:00.000Z", "2024-04-20T09:30:00.000Z", 1'800'000),
                closedEntry("E4", "B", "2024-05-02T08:00:00.000Z", "2024-05-02T08:30:00.000Z", 1'800'000)}));
        put(SettingsKeys::switchLogs,
            toJsonArray(QList<SwitchLog>{switchLog("L1", "B", "A", "2024-03-15T09:00:00.000Z"),
                                         switchLog("L2", "A", "B", "2024-05-02T08:00:00.000Z")}));
        makeStore(); // moves the former layout into stamped rows, reading everything once
        EXPECT_TRUE(store->history().isWholeRead());
        EXPECT_EQ(defaults->boolean(SettingsKeys::rowStamps), true);
    }

    // A table's cases each start again from the file as SetUp left it.
    QString keepStartingFile()
    {
        const QString copy = dir.filePath(QStringLiteral("start.sqlite"));
        store.reset();
        defaults.reset();
        EXPECT_TRUE(QFile::copy(storeFile(), copy));
        return copy;
    }
    Store& startFrom(const QString& copy)
    {
        QFile::remove(storeFile());
        EXPECT_TRUE(QFile::copy(copy, storeFile()));
        defaults = std::make_unique<SqliteUserDefaults>(storeFile());
        return makeStore();
    }
    QString storeFile() const { return dir.filePath(QStringLiteral("defaults.sqlite")); }
};

TEST_F(HistoryLoadTest, ALaunchReadsTheRecentAndTheOpenAndTheRestWhenAsked)
{
    Store& s = makeStore();
    EXPECT_FALSE(s.history().isWholeRead());
    EXPECT_EQ(ids(s.days().dateEntries()), QStringList{"E4"});
    EXPECT_EQ(ids(s.days().dateSwitchLogs()), QStringList{"L2"});
    // The entry left running in March is found without the history and ended with its day.
    EXPECT_FALSE(s.activeTask());

    // The calendar's days come from the rows' stamps, the history still unread.
    const QSet<QString> spring{"2024-03-01", "2024-03-15", "2024-04-20", "2024-05-02"};
    EXPECT_EQ(s.history().entryDays(QDate(2024, 3, 1), QDate(2024, 5, 31)), spring);
    EXPECT_EQ(s.history().entryDays(QDate(2024, 3, 2), QDate(2024, 3, 31)), QSet<QString>{"2024-03-15"});

    s.lifecycle().switchTo(QStringLiteral("C"));
    EXPECT_FALSE(s.history().isWholeRead());
    ASSERT_TRUE(s.activeTask());
    EXPECT_EQ(s.activeTask()->id, u"C");
    ASSERT_EQ(s.days().dateEntries().size(), 2);

    // Asked for, the history comes in stored order with the launch's and the switch's changes in it.
    const QList<TimeEntry> all = s.timeEntries();
    EXPECT_TRUE(s.history().isWholeRead());
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(ids(all).mid(0, 4), (QStringList{"E1", "E2", "E3", "E4"}));
    ASSERT_TRUE(all[1].endedAt);
    EXPECT_TRUE(all[1].endedAt->startsWith(u"2024-03-15T23:59:59")) << all[1].endedAt->toStdString();
    EXPECT_EQ(all[4].taskId, u"C");
    EXPECT_EQ(s.history().entryDays(QDate(2024, 3, 1), QDate(2024, 5, 31)), spring);
    EXPECT_EQ(ids(s.switchLogs()).mid(0, 2), (QStringList{"L1", "L2"}));
    EXPECT_EQ(s.switchLogs().size(), 3);
    EXPECT_EQ(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries), all);
    EXPECT_EQ(storedRecords<SwitchLog>(*defaults, SettingsKeys::switchLogs), s.switchLogs());
}

// An old day or range reads its own days by their stamps (a long range on another
// thread, joining the view once read); what needs every record reads the history.
// Either way a later full read gives each record once, in stored order.
TEST_F(HistoryLoadTest, OldDaysAreReadByTheirDatesAndTheRestWhenNeeded)
{
    struct Case
    {
        const char* name;
        std::function<void(Store&)> act;
        std::function<void(Store&)> check;
        bool wholeRead;
    };
    const QList<Case> cases{
        {"an old day is viewed", [](Store& s) { s.days().goToDay(QStringLiteral("2024-03-01")); },
         [](Store& s) { EXPECT_EQ(ids(s.days().dateEntries()), QStringList{"E1"}); }, false},
        {"a range reaching back",
         [](Store& s) { s.days().setRange(QStringLiteral("2024-04-20"), QStringLiteral("2024-05-02")); },
         [](Store& s) {
             EXPECT_EQ(ids(s.days().dateEntries()), (QStringList{"E3", "E4"}));
         },
         false},
        {"a long range",
         [](Store& s) { s.days().setRange(QStringLiteral("2024-02-01"), QStringLiteral("2024-03-31")); },
         [](Store& s) {
             EXPECT_EQ(ids(s.days().dateEntries()), (QStringList{"E1", "E2"}));
             EXPECT_EQ(ids(s.days().dateSwitchLogs()), QStringList{"L1"});
         },
         false},
        {"an old switch gets a reason",
         [](Store& s) { s.lifecycle().setSwitchReason(QStringLiteral("L1"), QStringLiteral("call")); },
         [this](Store&) {
             EXPECT_EQ(storedRecords<SwitchLog>(*defaults, SettingsKeys::switchLogs).first().reason,
                       QStringLiteral("call"));
         },
         true},
    };
    const QString copy = keepStartingFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = startFrom(copy);
        ASSERT_FALSE(s.history().isWholeRead());
        c.act(s);
        ASSERT_TRUE(processEventsUntil([&] { return !s.history().isReading(); }));
        EXPECT_EQ(s.history().isWholeRead(), c.wholeRead);
        c.check(s);
        EXPECT_EQ(ids(s.timeEntries()), ids(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries)));
        EXPECT_EQ(ids(s.switchLogs()), ids(storedRecords<SwitchLog>(*defaults, SettingsKeys::switchLogs)));
        store.reset();
        defaults.reset();
    }
}

// A task deleted while its days are being read stays deleted when the read joins.
TEST_F(HistoryLoadTest, ARangeReadMeanwhileDoesNotBringBackADeletedTask)
{
    Store& s = makeStore();
    s.days().setRange(QStringLiteral("2024-02-01"), QStringLiteral("2024-05-31"));
    ASSERT_TRUE(s.history().isReading());
    s.lifecycle().deleteTask(QStringLiteral("B"));
    ASSERT_TRUE(processEventsUntil([&] { return !s.history().isReading(); }));
    EXPECT_FALSE(s.history().isWholeRead());
    QStringList viewed = ids(s.days().dateEntries());
    viewed.sort();
    EXPECT_EQ(viewed, (QStringList{"E2", "E3"}));
    EXPECT_EQ(ids(s.days().dateSwitchLogs()), QStringList{"L1"});
    EXPECT_EQ(ids(s.timeEntries()), (QStringList{"E2", "E3"}));
}

// A long range read elsewhere joins the view in store order, as a list made from
// every record would be, whatever moved while it was read: the view, or the
// records in memory.
TEST_F(HistoryLoadTest, ARangeReadElsewhereJoinsTheViewAsARebuildWould)
{
    struct Case
    {
        const char* name;
        std::function<void(Store&)> meanwhile;
        QStringList entries;
        QStringList logs;
    };
    const QList<Case> cases{
        {"nothing", [](Store&) {}, {"E1", "E2", "E3", "E4"}, {"L1", "L2"}},
        {"another long range",
         [](Store& s) { s.days().setRange(QStringLiteral("2024-03-10"), QStringLiteral("2024-04-30")); },
         {"E2", "E3"},
         {"L1"}},
        {"an old day", [](Store& s) { s.days().goToDay(QStringLiteral("2024-03-01")); }, {"E1"}, {}},
        {"a recent switch gets a reason",
         [](Store& s) { s.lifecycle().setSwitchReason(QStringLiteral("L2"), QStringLiteral("call")); },
         {"E1", "E2", "E3", "E4"},
         {"L1", "L2"}},
    };
    const QString copy = keepStartingFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = startFrom(copy);
        s.days().setRange(QStringLiteral("2024-02-01"), QStringLiteral("2024-05-31"));
        ASSERT_TRUE(s.history().isReading());
        c.meanwhile(s);
        ASSERT_TRUE(processEventsUntil([&] { return !s.history().isReading(); }));
        EXPECT_EQ(ids(s.days().dateEntries()), c.entries);
        EXPECT_EQ(ids(s.days().dateSwitchLogs()), c.logs);
        store.reset();
        defaults.reset();
    }
}

// A card's activity log needs every record of its tasks: it is empty while the
// history is read on another thread, then what a full read gives.
TEST_F(HistoryLoadTest, ACardsActivityLogWaitsForTheHistoryReadElsewhere)
{
    const auto rows = [](const QList<TaskLogEntry>& log) {
        QStringList out;
        for (const TaskLogEntry& e : log)
            out << QStringLiteral("%1 %2 %3 %4").arg(e.task.id, e.date).arg(e.totalMs).arg(e.switchCount);
        return out;
    };
    Store& whole = makeStore();
    whole.ensureHistory();
    const QStringList expected = rows(whole.days().activityLog(QStringLiteral("B")));
    ASSERT_FALSE(expected.isEmpty());

    Store& s = makeStore();
    EXPECT_TRUE(s.days().activityLog(QStringLiteral("B")).isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return !s.history().isReading(); }));
    EXPECT_FALSE(s.history().isWholeRead());
    EXPECT_EQ(rows(s.days().activityLog(QStringLiteral("B"))), expected);
}

// A creation the server refused is taken back without reading the history, also
// when its record is older than the days in memory.
TEST_F(HistoryLoadTest, ARefusedCreationIsTakenBackWithoutReadingTheHistory)
{
    struct Case
    {
        const char* path;
        const char* id;
        QStringList entries;
        QStringList logs;
    };
    const Case cases[] = {
        {"/tasks", "B", {"E2", "E3"}, {"L1"}},
        {"/time-entries", "E1", {"E2", "E3", "E4"}, {"L1", "L2"}},
        {"/switch-logs", "L1", {"E1", "E2", "E3", "E4"}, {"L2"}},
    };
    const QString copy = keepStartingFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Store& s = startFrom(copy);
        SyncOutbox::Op op;
        op.method = QStringLiteral("POST");
        op.path = QString::fromLatin1(c.path);
        op.entityId = QString::fromLatin1(c.id);
        s.rollback().handleDroppedOp(op);
        EXPECT_FALSE(s.history().isWholeRead());
        EXPECT_EQ(ids(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries)), c.entries);
        EXPECT_EQ(ids(storedRecords<SwitchLog>(*defaults, SettingsKeys::switchLogs)), c.logs);
        EXPECT_EQ(ids(s.timeEntries()), c.entries);
        store.reset();
        defaults.reset();
    }
}

} // namespace

namespace {

// Texts that records repeat are one copy in memory, as read at launch and with the
// history: an entry's and a switch record's task id are the task's own id.
TEST_F(HistoryLoadTest, RepeatedTextsAreOneCopyAtLaunchAndWithTheHistory)
{
    Store& s = makeStore();
    const auto taskNamed = [&s](const QString& id) { return *s.tasksById().find(id); };
    const auto entryNamed = [&s](const QString& id) {
        return *std::find_if(s.timeEntries().cbegin(), s.timeEntries().cend(),
                             [&](const TimeEntry& e) { return e.id == id; });
    };
    EXPECT_TRUE(taskNamed("B").status.isSharedWith(taskNamed("C").status));
    ASSERT_EQ(ids(s.days().dateEntries()), QStringList{"E4"});
    EXPECT_TRUE(s.days().dateEntries()[0].taskId.isSharedWith(taskNamed("B").id)) << "read at launch";
    EXPECT_TRUE(s.days().dateEntries()[0].createdAt.isSharedWith(s.days().dateEntries()[0].startedAt));

    EXPECT_TRUE(entryNamed("E1").taskId.isSharedWith(taskNamed("B").id)) << "read with the history";
    const SwitchLog& old = s.switchLogs()[0];
    ASSERT_EQ(old.id, u"L1");
    EXPECT_TRUE(old.fromTaskId->isSharedWith(taskNamed("B").id));
    EXPECT_TRUE(old.toTaskId.isSharedWith(taskNamed("A").id));
    EXPECT_TRUE(old.source.isSharedWith(s.switchLogs()[1].source));
}

} // namespace

namespace {

// Rows stamped by a version that did not note their task are read whole once more
// and gain it; from then on a launch reads the last days and knows which tasks the
// rest refers to.
TEST_F(HistoryLoadTest, RowsWithoutTheirTaskGainItOnceAtTheNextLaunch)
{
    const QList<TimeEntry> entries = storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries);
    for (const TimeEntry& e : entries) {
        RowStamp stamp = rowStampOf(e);
        stamp.owner.clear();
        ASSERT_TRUE(defaults->putRow(SettingsKeys::timeEntries, e.id, toJson(e), stamp));
    }
    ASSERT_TRUE(defaults->remove(SettingsKeys::rowOwners));
    const auto owners = [this] {
        QSet<QString> found;
        defaults->readRowOwners(SettingsKeys::timeEntries, [&found](const QString& o) { found.insert(o); });
        return found;
    };
    ASSERT_TRUE(owners().isEmpty());

    EXPECT_TRUE(makeStore().history().isWholeRead());
    EXPECT_EQ(owners(), (QSet<QString>{"A", "B", "C"}));
    EXPECT_FALSE(makeStore().history().isWholeRead());
    EXPECT_EQ(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries), entries);
}

} // namespace

namespace {

// A deleted task's old time goes from the file without the history being read;
// read later, the history does not bring it back.
TEST_F(HistoryLoadTest, ADeletedTasksOldTimeGoesWithoutReadingTheHistory)
{
    Store& s = makeStore();
    s.lifecycle().deleteTask(QStringLiteral("B"));
    EXPECT_FALSE(s.history().isWholeRead());
    EXPECT_EQ(ids(storedRecords<TimeEntry>(*defaults, SettingsKeys::timeEntries)), (QStringList{"E2", "E3"}));
    EXPECT_EQ(ids(storedRecords<SwitchLog>(*defaults, SettingsKeys::switchLogs)), QStringList{"L1"});
    EXPECT_EQ(ids(s.timeEntries()), (QStringList{"E2", "E3"}));
    EXPECT_EQ(ids(s.switchLogs()), QStringList{"L1"});
}

} // namespace
