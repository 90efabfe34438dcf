/*
 * Runs the store against saved settings in many states, from none at all to damaged ones, and
 * checks what it holds in memory, what it writes back and what it keeps aside. Most tests seed the
 * settings, start a store over them and then look at both sides. Settings, clock and tick belong
 * to the fixture and outlive each store, so a second store started over the same settings stands
 * for the next launch. A collection given as one JSON value becomes one row per record at the
 * first start, which is why some tests start and drop a store before planting a damaged row.
 */
#include "StoreFixture.h"
#include "store/StoreHistory.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

#include "support/LogCapture.h"

#include <QSignalSpy>

namespace {

using AppStoreTest = StoreFixture;

// Reading must leave no trace: a store that saved its empty collections at start would create the
// four keys checked at the end.
TEST_F(AppStoreTest, FirstLaunchStartsEmptyOnTodayAndWritesNothing)
{
    Store& s = makeStore();
    EXPECT_TRUE(s.tasks().isEmpty());
    EXPECT_TRUE(s.timeEntries().isEmpty());
    EXPECT_TRUE(s.switchLogs().isEmpty());
    EXPECT_TRUE(s.tags().isEmpty());
    EXPECT_EQ(s.days().currentDate(), QStringLiteral("2024-05-02"));
    EXPECT_FALSE(s.days().endDate());
    EXPECT_FALSE(s.activeTask());
    EXPECT_EQ(s.days().projectFilter(), ProjectFilter::all());
    for (const QString& key :
         {SettingsKeys::tasks, SettingsKeys::timeEntries, SettingsKeys::switchLogs, SettingsKeys::tags})
        EXPECT_FALSE(defaults->contains(key));
}

// One store saves and a second one reads, so the comparison covers the stored form and not just
// memory. B is listed before A and E1 before E0, so a collection that came back sorted by id would
// fail.
TEST_F(AppStoreTest, CollectionsRoundTripInOrder)
{
    TaskModel t1 = task(QStringLiteral("B"));
    t1.tagId = QStringLiteral("P1");
    t1.completedAt = QStringLiteral("2024-05-02T09:00:00Z");
    const QList<TaskModel> tasks{t1, task(QStringLiteral("A"), QStringLiteral("2024-05-02T07:00:00.000Z"), true)};
    TimeEntry closed = entry(QStringLiteral("E1"), QStringLiteral("B"), QStringLiteral("2024-05-02T08:00:00.000Z"));
    closed.endedAt = QStringLiteral("2024-05-02T08:30:00.000Z");
    // 08:00 to 08:30 is 30 × 60 × 1000 = 1,800,000 ms, in agreement with the two instants.
    closed.durationMs = 1'800'000;
    const QList<TimeEntry> entries{
        closed, entry(QStringLiteral("E0"), QStringLiteral("A"), QStringLiteral("2024-05-02T08:30:00.000Z"))};
    // S1 has neither a task it came from nor a reason, S2 has both, so each optional field makes
    // the trip empty and filled.
    const QList<SwitchLog> logs{{QStringLiteral("S1"), std::nullopt, QStringLiteral("B"),
                                 QStringLiteral("2024-05-02T08:00:00.000Z"), std::nullopt, QStringLiteral("manual")},
                                {QStringLiteral("S2"), QStringLiteral("B"), QStringLiteral("A"),
                                 QStringLiteral("2024-05-02T08:30:00.000Z"), QStringLiteral("meeting"),
                                 QStringLiteral("voice")}};
    const QList<TagModel> tags{
        {QStringLiteral("P1"), QStringLiteral("Work"), 2, QStringLiteral("c"), QStringLiteral("u")}};

    {
        // The block confines this reference, so the checks below can only use the store that read
        // everything back.
        Store& s = makeStore();
        EXPECT_TRUE(s.save(SettingsKeys::tasks, tasks));
        EXPECT_TRUE(s.save(SettingsKeys::timeEntries, entries));
        EXPECT_TRUE(s.save(SettingsKeys::switchLogs, logs));
        EXPECT_TRUE(s.save(SettingsKeys::tags, tags));
    }
    Store& s = makeStore();
    EXPECT_EQ(s.tasks(), tasks);
    EXPECT_EQ(s.timeEntries(), entries);
    EXPECT_EQ(s.switchLogs(), logs);
    EXPECT_EQ(s.tags(), tags);
    // A was built with the active flag set, so the running task has to be found again from the
    // stored records alone. The assertion guards the dereference on the next line.
    ASSERT_TRUE(s.activeTask());
    EXPECT_EQ(s.activeTask()->id, QStringLiteral("A"));
}

// Damage comes in two sizes here: one record of an array that lacks a field, then a whole value
// that is no JSON. Either way the original bytes go under a key with the suffix ".unreadable".
TEST_F(AppStoreTest, OneBadRecordCostsOnlyItselfAndItsBytesAreKeptWhenMovedToRows)
{
    // B has no title, which makes it unreadable, while A is complete. The bytes are held in a
    // variable because the copy kept aside must equal them exactly, the good record included.
    const QByteArray raw =
        R"([{"id":"A","title":"ok","status":"open","isActive":false,"createdAt":"c","updatedAt":"u","sortOrder":0,"colorIndex":0},)"
        R"({"id":"B","status":"open","isActive":false,"createdAt":"c","updatedAt":"u","sortOrder":0,"colorIndex":0}])";
    put(SettingsKeys::tasks, raw);
    put(SettingsKeys::tags, R"([{"id":"P1","name":"Work","colorIndex":1,"createdAt":"c","updatedAt":"u"}])");

    // The capture has to exist before the store, since the skipped record is logged while the
    // store starts.
    LogCapture log;
    Store& s = makeStore();
    ASSERT_EQ(s.tasks().size(), 1);
    EXPECT_EQ(s.tasks().first().id, QStringLiteral("A"));
    EXPECT_EQ(s.tags().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("skipped 1 unreadable")));
    // The old value became rows; its bytes are kept aside whole.
    EXPECT_EQ(defaults->data(SettingsKeys::tasks + QStringLiteral(".unreadable")), raw);
    // The single value under the plain key is gone once its records are rows, and the rows hold
    // just what the store has in memory: A without B.
    EXPECT_FALSE(defaults->contains(SettingsKeys::tasks));
    EXPECT_EQ(storedRecords<TaskModel>(*defaults, SettingsKeys::tasks), s.tasks());

    // A later save does not replace the kept bytes, and an older backup is never overwritten.
    ASSERT_TRUE(s.save(SettingsKeys::tasks, QList<TaskModel>{}));
    EXPECT_EQ(defaults->data(SettingsKeys::tasks + QStringLiteral(".unreadable")), raw);
    // The first backup already holds the plain suffix, so this value must land under
    // ".unreadable-2" and leave the earlier one as it was.
    const QByteArray second = "not json";
    put(SettingsKeys::tasks, second);
    Store& again = makeStore();
    EXPECT_TRUE(again.tasks().isEmpty());
    EXPECT_EQ(defaults->data(SettingsKeys::tasks + QStringLiteral(".unreadable")), raw);
    EXPECT_EQ(defaults->data(SettingsKeys::tasks + QStringLiteral(".unreadable-2")), second);
}

// Here the collection is already in rows, so only the damaged row goes aside and not the whole
// collection.
TEST_F(AppStoreTest, AnUnreadableRowIsSkippedAndKeptAsideNeverLost)
{
    // The first store turns this array into rows and is then dropped, so that the row planted
    // below is met by a fresh start.
    put(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{task(QStringLiteral("A")), task(QStringLiteral("C"))}));
    makeStore();
    store.reset();
    ASSERT_TRUE(defaults->putRow(SettingsKeys::tasks, QStringLiteral("B"), R"({"id":"B","status":"open"})"));

    LogCapture log;
    Store& s = makeStore();
    EXPECT_EQ(s.tasks().size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("skipped 1 unreadable")));
    // Gone from the collection, so no save can overwrite or drop it; kept beside it.
    s.lifecycle().startTask(QStringLiteral("D"));
    // Saving an empty list is the harshest case: it clears the collection, and B survives only
    // because it no longer belongs to it.
    ASSERT_TRUE(s.save(SettingsKeys::tasks, QList<TaskModel>{}));
    QStringList kept;
    // Id and bytes are joined into one text, so a single comparison shows that the row kept both
    // its key and its exact content.
    defaults->readRows(
        SettingsKeys::tasks + QStringLiteral(".unreadable"),
        [&](const QString& id, QByteArrayView bytes) { kept << id + QLatin1Char(' ') + QString::fromUtf8(bytes); });
    EXPECT_EQ(kept, QStringList{R"(B {"id":"B","status":"open"})"});
}

// A task's instants are written back exactly as they were read, whatever their form:
// the usual one, another zone, no or more fractional digits, or a text that names no instant.
TEST_F(AppStoreTest, TaskInstantsAreWrittenBackAsTheyWereRead)
{
    // Among the harder forms are an offset of +02:00 with one fractional digit (A), plain words
    // (B), an empty text and 29 February of a year without one (C), and a lower-case z (E).
    // Parsing and formatting them again would change or lose several.
    const QStringList rows{
        R"({"id":"A","title":"A","status":"done","isActive":false,"createdAt":"2024-05-01T08:00:00.000Z","updatedAt":"2024-05-01T08:00:00Z","completedAt":"2024-05-01T10:15:02.5+02:00","sortOrder":0,"colorIndex":0})",
        R"({"id":"B","title":"B","status":"open","isActive":false,"createdAt":"2024-05-01 at nine","updatedAt":"2024-05-01T09:00:00.123456Z","sortOrder":1,"colorIndex":0})",
        R"({"id":"C","title":"C","status":"done","isActive":false,"createdAt":"","updatedAt":"0000-01-01T00:00:00.000Z","completedAt":"2023-02-29T00:00:00.000Z","sortOrder":2,"colorIndex":0})",
        R"({"id":"D","title":"D","status":"open","isActive":false,"createdAt":"1969-12-31T23:59:59.999Z","updatedAt":"2024-05-01T10:00:00.000+00:00","sortOrder":3,"colorIndex":0})",
        R"({"id":"E","title":"E","status":"open","isActive":false,"createdAt":"2024-05-01T10:00:00.000z","updatedAt":"9999-12-31T23:59:59.999Z","sortOrder":4,"colorIndex":0})",
    };
    // Each row begins with seven characters up to the opening quote of its id, so position 7 holds
    // the one-letter id used as the row's key.
    for (const QString& row : rows)
        ASSERT_TRUE(defaults->putRow(SettingsKeys::tasks, row.mid(7, 1), row.toUtf8())); // {"id":"A"

    Store& s = makeStore();
    ASSERT_EQ(s.tasks().size(), rows.size());
    // Every title changes, so every row has to be written anew. With the titles left alone, rows
    // that were never touched would pass as well.
    QList<TaskModel> renamed = s.tasks();
    for (TaskModel& t : renamed)
        t.title += QStringLiteral(" 2");
    ASSERT_TRUE(s.save(SettingsKeys::tasks, renamed));

    QStringList written;
    defaults->readRows(SettingsKeys::tasks,
                       [&](const QString&, QByteArrayView bytes) { written << QString::fromUtf8(bytes); });
    // Only the titles differ from the rows put in. B, D and E had no completedAt, and the key must
    // stay absent.
    const QStringList expected{
        R"({"id":"A","title":"A 2","status":"done","isActive":false,"createdAt":"2024-05-01T08:00:00.000Z","updatedAt":"2024-05-01T08:00:00Z","completedAt":"2024-05-01T10:15:02.5+02:00","sortOrder":0,"colorIndex":0})",
        R"({"id":"B","title":"B 2","status":"open","isActive":false,"createdAt":"2024-05-01 at nine","updatedAt":"2024-05-01T09:00:00.123456Z","sortOrder":1,"colorIndex":0})",
        R"({"id":"C","title":"C 2","status":"done","isActive":false,"createdAt":"","updatedAt":"0000-01-01T00:00:00.000Z","completedAt":"2023-02-29T00:00:00.000Z","sortOrder":2,"colorIndex":0})",
        R"({"id":"D","title":"D 2","status":"open","isActive":false,"createdAt":"1969-12-31T23:59:59.999Z","updatedAt":"2024-05-01T10:00:00.000+00:00","sortOrder":3,"colorIndex":0})",
        R"({"id":"E","title":"E 2","status":"open","isActive":false,"createdAt":"2024-05-01T10:00:00.000z","updatedAt":"9999-12-31T23:59:59.999Z","sortOrder":4,"colorIndex":0})",
    };
    EXPECT_EQ(written, expected);
}

// Fault: after a task row that could not be read, its entries and switch records
// still pointed to it and showed as orphans. They go aside with it, told in the
// same notice; another task's records stay, and so does a switch that only left it.
TEST_F(AppStoreTest, TheRecordsOfAnUnreadableTaskGoAsideWithIt)
{
    const auto log = [](const char* id, std::optional<QString> from, const QString& to, const QString& at) {
        return SwitchLog{QString::fromLatin1(id), std::move(from), to, at, std::nullopt, QStringLiteral("manual")};
    };
    // A closed half hour.
    const auto entry = [](const char* id, const char* taskId, const char* startedAt) {
        // The end is worked out from the start, so it always fits the fixed duration:
        // 08:00:00.000Z plus 1800 seconds gives 08:30:00.000Z, or 1,800,000 ms.
        const QString start = QString::fromLatin1(startedAt);
        const QString end = QDateTime::fromString(start, Qt::ISODateWithMs).addSecs(1800).toString(Qt::ISODateWithMs);
        return TimeEntry{QString::fromLatin1(id), QString::fromLatin1(taskId), start, end, 1'800'000, start};
    };
    put(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{task(QStringLiteral("A")), task(QStringLiteral("B"))}));
    // E2 and E3 both belong to B, one on the day shown and one four months earlier, so the older
    // history is covered too.
    put(SettingsKeys::timeEntries, toJsonArray(QList<TimeEntry>{entry("E1", "A", "2024-05-02T08:00:00.000Z"),
                                                                entry("E2", "B", "2024-05-02T09:00:00.000Z"),
                                                                entry("E3", "B", "2024-01-02T09:00:00.000Z")}));
    // The two switches are mirror images: L1 goes to B and must leave with it, L2 goes from B to A
    // and must stay.
    put(SettingsKeys::switchLogs,
        toJsonArray(QList<SwitchLog>{
            log("L1", QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("2024-05-02T09:00:00.000Z")),
            log("L2", QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("2024-05-02T10:00:00.000Z"))}));
    makeStore();
    store.reset();
    // These bytes name no id at all, so the row's key is all that ties the entries and switches to
    // this task.
    ASSERT_TRUE(defaults->putRow(SettingsKeys::tasks, QStringLiteral("B"), "{not json"));

    LogCapture capture;
    // The start is put off so that the spy can be attached first; a signal sent while the store is
    // being built would be missed.
    AppStore::Dependencies deps{defaults.get(), &clock, &tick};
    deps.startLater = true;
    store = std::make_unique<Store>(deps);
    QSignalSpy told(&store->history(), &StoreHistory::recordsKeptAside);
    store->start();
    EXPECT_EQ(ids(store->tasks()), QStringList{"A"});
    EXPECT_EQ(ids(store->days().dateEntries()), QStringList{"E1"});
    EXPECT_EQ(ids(store->timeEntries()), QStringList{"E1"}) << "the older one too, once the history is read";
    EXPECT_EQ(ids(store->switchLogs()), QStringList{"L2"});
    EXPECT_EQ(told.count(), 1);
    // The one record is task B, and the three that belong to it are E2, E3 and L1.
    EXPECT_EQ(store->history().keptAsideNotice(),
              QStringLiteral("1 record could not be read and was kept aside, with the 3 records that belong to it."));
    // Gives the row ids kept aside for a collection, in the order they are read.
    const auto keptIds = [&](const QString& collection) {
        QStringList out;
        defaults->readRows(collection + QStringLiteral(".unreadable"),
                           [&](const QString& id, QByteArrayView) { out << id; });
        return out;
    };
    EXPECT_EQ(keptIds(SettingsKeys::tasks), QStringList{"B"});
    EXPECT_EQ(keptIds(SettingsKeys::timeEntries), (QStringList{"E2", "E3"}));
    EXPECT_EQ(keptIds(SettingsKeys::switchLogs), QStringList{"L1"});

    // Told once; the next start finds nothing more to keep aside.
    store.reset();
    Store& again = makeStore();
    EXPECT_EQ(ids(again.timeEntries()), QStringList{"E1"});
    EXPECT_TRUE(again.history().keptAsideNotice().isEmpty());

    // Records of a task kept aside at an earlier start (before its records went
    // with it) go now, and are told alone.
    store.reset();
    // The stamp repeats what the entry says: 1,714,647,600,000 ms since the epoch is 2024-05-02
    // 11:00 UTC, its start, and B is its task. B now exists only among the rows kept aside, which
    // is enough to send E4 after it.
    ASSERT_TRUE(defaults->putRow(SettingsKeys::timeEntries, QStringLiteral("E4"),
                                 toJson(entry("E4", "B", "2024-05-02T11:00:00.000Z")),
                                 RowStamp{1'714'647'600'000, false, QStringLiteral("B")}));
    Store& later = makeStore();
    EXPECT_EQ(ids(later.timeEntries()), QStringList{"E1"});
    EXPECT_EQ(later.history().keptAsideNotice(),
              QStringLiteral("1 record of a task that could not be read was kept aside with it."));

    // A task of that id that can be read again (a pull brought it back) keeps
    // whatever records it has.
    store.reset();
    // B is now in both places, readable in the collection and damaged in the rows kept aside. The
    // readable one decides, so E5 stays, while E2, E3 and E4 are not brought back.
    ASSERT_TRUE(defaults->putRow(SettingsKeys::tasks, QStringLiteral("B"), toJson(task(QStringLiteral("B")))));
    ASSERT_TRUE(defaults->putRow(SettingsKeys::timeEntries, QStringLiteral("E5"),
                                 toJson(entry("E5", "B", "2024-05-02T11:30:00.000Z")),
                                 RowStamp{1'714'649'400'000, false, QStringLiteral("B")}));
    Store& back = makeStore();
    EXPECT_EQ(ids(back.timeEntries()), (QStringList{"E1", "E5"}));
    EXPECT_TRUE(back.history().keptAsideNotice().isEmpty());
}

TEST_F(AppStoreTest, ValueOfTheWrongKindReadsEmptyAndIsKeptAside)
{
    // The text itself would be a valid empty array. What makes it unreadable is being stored as a
    // string where the other tests store bytes, and the copy kept aside must still be a string.
    ASSERT_TRUE(defaults->setString(SettingsKeys::tags, QStringLiteral("[]")));
    Store& s = makeStore();
    EXPECT_TRUE(s.tags().isEmpty());
    const auto kept = defaults->value(SettingsKeys::tags + QStringLiteral(".unreadable"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind, UserDefaults::Kind::String);
    EXPECT_FALSE(defaults->contains(SettingsKeys::tags));
}

// The app shows its window before reading the history; whatever comes first, the
// start or an operation, reads it, and nothing is written over unread records.
TEST_F(AppStoreTest, AStoreStartedLaterReadsItsRecordsBeforeAnyOperation)
{
    // A is stored as running, so starting another task has something to stop, which can only
    // happen if A was read first.
    put(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{task(QStringLiteral("A"), QStringLiteral("x"), true)}));
    makeStore();
    store.reset(); // the records are rows now
    AppStore::Dependencies deps{defaults.get(), &clock, &tick};
    deps.startLater = true;
    {
        Store later(deps);
        EXPECT_FALSE(later.isStarted());
        EXPECT_TRUE(later.tasks().isEmpty());
        // No start is called before this. The operation has to load A itself, or B would be added
        // to an empty list and A would stay marked as running.
        later.lifecycle().startTask(QStringLiteral("B"));
        EXPECT_TRUE(later.isStarted());
        EXPECT_EQ(later.tasks().size(), 2);
        EXPECT_FALSE(later.tasksById().value(QStringLiteral("A")).isActive) << "the running task was stopped";
    }
    Store& s = makeStore();
    // The rows match what a fresh store reads, so the operation above saved both tasks, not B
    // alone.
    EXPECT_EQ(storedRecords<TaskModel>(*defaults, SettingsKeys::tasks), s.tasks());
    EXPECT_EQ(s.tasks().size(), 2);

    Store quiet(deps);
    QSignalSpy shown(&quiet.days(), &ViewedDays::tasksToShowChanged);
    // The second call must do nothing: reading again would announce the tasks a second time.
    quiet.start();
    quiet.start();
    EXPECT_EQ(quiet.tasks().size(), 2);
    EXPECT_EQ(shown.count(), 1) << "read once";
}

TEST_F(AppStoreTest, LiveTickMovesTheClockOnlyWhileATaskRuns)
{
    Store& s = makeStore();
    EXPECT_TRUE(s.liveTicker().timer().isActive());
    EXPECT_EQ(s.liveTicker().timer().interval(), 1000);
    // The spy listens to the fixture's tick, not to a store, so its count runs on across both
    // stores below.
    QSignalSpy spy(&tick, &TimeTick::nowChanged);
    const QDateTime before = tick.now();
    // The tick is called directly instead of waiting out the one-second timer. With no task
    // running it must neither signal nor move the time.
    s.liveTicker().tick();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(tick.now(), before);

    put(SettingsKeys::tasks, toJsonArray(QList<TaskModel>{task(QStringLiteral("A"), QStringLiteral("x"), true)}));
    Store& running = makeStore();
    clock.advance(std::chrono::seconds(5));
    // Both ticks signal although the clock stands still between them, which brings the count to 2.
    running.liveTicker().tick();
    running.liveTicker().tick();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(tick.now(), clock.now());

    // With nothing on screen showing seconds the timer stops; back, the clock
    // catches up at once.
    running.liveTicker().setTicking(false);
    EXPECT_FALSE(running.liveTicker().timer().isActive());
    clock.advance(std::chrono::minutes(3));
    EXPECT_EQ(spy.count(), 2);
    // Advancing the clock signalled nothing while ticking was off. Turning it on sends one signal
    // at once, from 2 to 3, so the three minutes show without waiting for the next timeout.
    running.liveTicker().setTicking(true);
    EXPECT_TRUE(running.liveTicker().timer().isActive());
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(tick.now(), clock.now());
}

} // namespace
