// A process killed (SIGKILL) at any point of its store operations leaves a store
// in which nothing it acknowledged is lost and every stored change is queued for
// the backend; killed while it moves a former profile into rows (and stamps them),
// it loses nothing; killed while it salvages a damaged file, it loses nothing that
// could still be read.
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/SyncOutbox.h"
#include "support/PageDamage.h"
#include "support/StoredRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Acknowledged
{
    qint64 last = -1;
    QStringList started;
};

// Reads the helper's "<n> <id>" lines until `n` reaches `target` (or it stops talking).
void readUntil(QProcess& helper, QByteArray& pending, Acknowledged& acked, qint64 target)
{
    const auto take = [&] {
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> parts = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (parts.size() != 2)
                continue;
            acked.last = parts[0].toLongLong();
            if (parts[1] != "-")
                acked.started << QString::fromUtf8(parts[1]);
        }
    };
    while (acked.last < target && helper.waitForReadyRead(20000)) {
        pending += helper.readAllStandardOutput();
        take();
    }
}

// Starts the helper with `args`, lets it acknowledge up to `target`, kills it up to
// `maxDelayUs` later, and returns what it acknowledged.
Acknowledged killedWhileWorking(const QStringList& args, qint64 target, int maxDelayUs, QRandomGenerator& random)
{
    QProcess helper;
    helper.start(QStringLiteral(STORE_CRASH_HELPER), args);
    EXPECT_TRUE(helper.waitForStarted());
    QByteArray pending;
    Acknowledged acked;
    readUntil(helper, pending, acked, target);
    QThread::usleep(random.bounded(maxDelayUs));
    helper.kill();
    EXPECT_TRUE(helper.waitForFinished());
    pending += helper.readAllStandardOutput();
    readUntil(helper, pending, acked, acked.last); // what was printed before the kill
    return acked;
}

// The dictionary's terms as stored.
QJsonArray storedTerms(const UserDefaults& defaults)
{
    return QJsonDocument::fromJson(defaults.data(QStringLiteral("pendro.dictionaries")).value_or(QByteArray()))
        .object()
        .value(u"entries")
        .toArray();
}

TEST(StoreCrash, EveryStoredChangeIsQueuedAndNothingAcknowledgedIsLost)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    QRandomGenerator random(11);
    QStringList started;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess helper;
        helper.start(QStringLiteral(STORE_CRASH_HELPER), {"work", dir.path(), QString::number(round)});
        ASSERT_TRUE(helper.waitForStarted());
        QByteArray pending;
        Acknowledged acked;
        readUntil(helper, pending, acked, 5 + random.bounded(60));
        QThread::usleep(random.bounded(3000)); // somewhere inside the next operation
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished());
        pending += helper.readAllStandardOutput();
        readUntil(helper, pending, acked, acked.last); // what was printed before the kill
        started << acked.started;

        SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
        SystemClock clock;
        SyncOutbox outbox({&defaults, &clock});
        QSet<QString> queued = outbox.pendingEntityIds();
        QSet<QString> deletions;
        for (const SyncOutbox::Op& op : outbox.ops())
            if (op.method == u"DELETE")
                deletions.insert(op.entityId);

        QSet<QString> stored;
        const auto expectQueued = [&](const auto& records, const char* kind) {
            for (const auto& r : records) {
                stored.insert(r.id);
                EXPECT_TRUE(queued.contains(r.id)) << kind << " " << r.id.toStdString() << " is stored but not queued";
            }
        };
        expectQueued(storedRecords<TaskModel>(defaults, SettingsKeys::tasks), "task");
        expectQueued(storedRecords<TimeEntry>(defaults, SettingsKeys::timeEntries), "time entry");
        expectQueued(storedRecords<SwitchLog>(defaults, SettingsKeys::switchLogs), "switch record");
        expectQueued(storedRecords<TagModel>(defaults, SettingsKeys::tags), "project");
        for (const QString& id : std::as_const(started))
            EXPECT_TRUE(stored.contains(id) || deletions.contains(id))
                << "acknowledged task " << id.toStdString() << " is lost";
    }
    Paths::setAppDataDirForTesting(QString());
}

// Killed at any point of bulk imports of 5,000 terms: each import is stored and
// queued whole or not at all.
TEST(StoreCrash, KilledWhileImportingTermsKeepsEachImportWholeOrNotAtAll)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    QRandomGenerator random(31);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // killed somewhere inside the next import
        const Acknowledged acked = killedWhileWorking({"import", dir.path()}, random.bounded(2), 300000, random);

        SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
        SystemClock clock;
        SyncOutbox outbox({&defaults, &clock});
        const QJsonArray stored = storedTerms(defaults);
        EXPECT_EQ(stored.size() % 5000, 0) << stored.size() << " terms stored";
        EXPECT_GE(stored.size(), (acked.last + 1) * 5000) << "an acknowledged import is lost";
        QSet<QString> queued;
        for (const SyncOutbox::Op& op : outbox.ops())
            if (op.path == u"/dictionaries")
                queued.insert(op.entityId);
        EXPECT_EQ(queued.size(), stored.size());
        for (const QJsonValue& v : stored)
            EXPECT_TRUE(queued.contains(v.toObject().value(u"id").toString()));
    }
    Paths::setAppDataDirForTesting(QString());
}

// Killed at any point of imports written over several turns, each with a task
// started while it is written: each import is stored and queued whole or not at
// all, every acknowledged task is stored, and the queue keeps the order things
// were done in (import k's uploads, then task k's, then import k+1's).
TEST(StoreCrash, KilledWhileAnImportIsWrittenOverTurnsKeepsItWholeAndTheTaskAfterIt)
{
    QRandomGenerator random(37);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QTemporaryDir dir;
        Paths::setAppDataDirForTesting(dir.path());
        // killed somewhere inside the next import or task
        const Acknowledged acked = killedWhileWorking({"spread", dir.path()}, random.bounded(4), 300000, random);

        SqliteUserDefaults defaults(dir.filePath(QStringLiteral("defaults.sqlite")));
        SystemClock clock;
        SyncOutbox outbox({&defaults, &clock});
        const QJsonArray stored = storedTerms(defaults);
        EXPECT_EQ(stored.size() % 5000, 0) << stored.size() << " terms stored";
        const qsizetype ackedImports = (acked.last + 1) - acked.started.size();
        EXPECT_GE(stored.size(), ackedImports * 5000) << "an acknowledged import is lost";
        QHash<QString, int> taskNumber; // of each stored task: the import it was started during
        for (const TaskModel& t : storedRecords<TaskModel>(defaults, SettingsKeys::tasks))
            taskNumber.insert(t.id, t.title.sliced(5).toInt());
        for (const QString& id : std::as_const(acked.started))
            EXPECT_TRUE(taskNumber.contains(id)) << "acknowledged task " << id.toStdString() << " is lost";

        qsizetype uploads = 0; // of the imports, in the queue's order
        QSet<QString> created;
        for (const SyncOutbox::Op& op : outbox.ops()) {
            if (op.path == u"/dictionaries") {
                ++uploads;
                continue;
            }
            // a task's first operation is its creation (later ones follow the next start)
            if (taskNumber.contains(op.entityId) && !created.contains(op.entityId)) {
                created.insert(op.entityId);
                EXPECT_EQ(uploads, (taskNumber.value(op.entityId) + 1) * 5000)
                    << "task " << taskNumber.value(op.entityId) << " is queued out of order";
            }
        }
        EXPECT_EQ(uploads, stored.size());
    }
    Paths::setAppDataDirForTesting(QString());
}

// Started and killed again and again with nothing opening the store cleanly in
// between: the log is copied into the file as the app goes, so it stays in
// proportion to the file instead of growing with every start.
TEST(StoreCrash, TheLogStaysInProportionAcrossKilledStarts)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.sqlite"));
    QRandomGenerator random(23);
    qint64 largestLog = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess helper;
        helper.start(QStringLiteral(STORE_CRASH_HELPER), {"work", dir.path(), QString::number(round)});
        ASSERT_TRUE(helper.waitForStarted());
        QByteArray pending;
        Acknowledged acked;
        readUntil(helper, pending, acked, 10 + random.bounded(40));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished());
        largestLog = std::max(largestLog, QFileInfo(file + QStringLiteral("-wal")).size());
    }
    const qint64 log = QFileInfo(file + QStringLiteral("-wal")).size();
    const qint64 data = QFileInfo(file).size();
    RecordProperty("log_bytes", QString::number(log).toStdString());
    RecordProperty("largest_log_bytes", QString::number(largestLog).toStdString());
    RecordProperty("file_bytes", QString::number(data).toStdString());
    std::fprintf(stderr, "after 30 killed starts: log %lld bytes (at most %lld), file %lld bytes\n", log, largestLog,
                 data);
    // A loaded machine lets the log run on past a copy still in progress: twice the
    // file leaves room for that and still catches a log that grows with every start.
    EXPECT_LE(largestLog, std::max<qint64>(2 * data, 1536 * 1024));
}

TEST(StoreCrash, KilledWhileMovingAFormerProfileIntoRowsLosesNothing)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    const QString file = dir.filePath(QStringLiteral("defaults.sqlite"));
    QList<TaskModel> tasks;
    QList<TimeEntry> entries;
    for (int i = 0; i < 300; ++i) {
        TaskModel t;
        t.id = QStringLiteral("T%1").arg(i);
        t.title = QStringLiteral("Task %1").arg(i);
        t.status = QStringLiteral("open");
        t.createdAt = t.updatedAt = QStringLiteral("2024-05-01T08:00:00.000Z");
        tasks << t;
    }
    for (int i = 0; i < 30000; ++i)
        entries << TimeEntry{QStringLiteral("E%1").arg(i),
                             tasks[i % 300].id,
                             QStringLiteral("2024-05-01T08:00:00.000Z"),
                             QStringLiteral("2024-05-01T08:05:00.000Z"),
                             300000,
                             QStringLiteral("2024-05-01T08:00:00.000Z")};
    {
        SqliteUserDefaults d(file);
        ASSERT_TRUE(d.setData(SettingsKeys::tasks, toJsonArray(tasks)));
        ASSERT_TRUE(d.setData(SettingsKeys::timeEntries, toJsonArray(entries)));
    }
    // Either the old value is whole or the rows are: never half of each.
    const auto expectWhole = [&] {
        SqliteUserDefaults d(file);
        const bool moved = !d.contains(SettingsKeys::timeEntries);
        const QList<TimeEntry> rows = storedRecords<TimeEntry>(d, SettingsKeys::timeEntries);
        if (moved)
            EXPECT_EQ(rows, entries);
        else
            EXPECT_TRUE(rows.isEmpty());
        return moved;
    };
    QRandomGenerator random(5);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess helper;
        helper.start(QStringLiteral(STORE_CRASH_HELPER), {"open", dir.path()});
        ASSERT_TRUE(helper.waitForStarted());
        QThread::msleep(20 + random.bounded(400));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished());
        if (expectWhole())
            break;
    }
    QProcess helper;
    helper.start(QStringLiteral(STORE_CRASH_HELPER), {"open", dir.path()});
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.readAllStandardOutput().trimmed(), QByteArray::number(entries.size()));
    EXPECT_TRUE(expectWhole());
    SqliteUserDefaults d(file);
    EXPECT_EQ(storedRecords<TaskModel>(d, SettingsKeys::tasks), tasks);
    // The rows got their instants too (a later launch reads only the recent ones).
    EXPECT_EQ(d.boolean(SettingsKeys::rowStamps), true);
    int recent = 0;
    d.readRecentRows(SettingsKeys::timeEntries, 0, [&](const QString&, QByteArrayView) { ++recent; });
    EXPECT_EQ(recent, entries.size());
    d.readRecentRows(SettingsKeys::timeEntries, QDateTime::currentMSecsSinceEpoch(),
                     [&](const QString&, QByteArrayView) { --recent; });
    EXPECT_EQ(recent, entries.size());
    Paths::setAppDataDirForTesting(QString());
}

// Killed while it salvages a damaged file (keeping it, building the new one,
// putting that in place): the next start finishes the work, and every readable
// record is there; the damaged file is kept byte for byte, once.
TEST(StoreCrash, KilledWhileSalvagingADamagedFileLosesNothingReadable)
{
    QTemporaryDir dir;
    Paths::setAppDataDirForTesting(dir.path());
    const QString file = dir.filePath(QStringLiteral("defaults.sqlite"));
    QList<TimeEntry> entries;
    for (int i = 0; i < 30000; ++i)
        entries << TimeEntry{QStringLiteral("E%1").arg(i),
                             QStringLiteral("T%1").arg(i % 300),
                             QStringLiteral("2024-05-01T08:00:00.000Z"),
                             QStringLiteral("2024-05-01T08:05:00.000Z"),
                             300000,
                             QStringLiteral("2024-05-01T08:00:00.000Z")};
    {
        SqliteUserDefaults d(file);
        ASSERT_TRUE(d.setData(SettingsKeys::timeEntries, toJsonArray(entries)));
    }
    QProcess moved;
    moved.start(QStringLiteral(STORE_CRASH_HELPER), {"open", dir.path()});
    ASSERT_TRUE(moved.waitForFinished(60000));
    ASSERT_EQ(moved.readAllStandardOutput().trimmed(), QByteArray::number(entries.size()));

    // A page in the middle of the history goes bad, and a full check has said so.
    QList<PageDamage::Page> leaves;
    for (const PageDamage::Page& p : PageDamage::pagesOf(file, "records"))
        if (p.type == "leaf")
            leaves << p;
    ASSERT_GT(leaves.size(), 10);
    const PageDamage::Page page = leaves[leaves.size() / 2];
    ASSERT_TRUE(PageDamage::damage(file, page.number, PageDamage::pageSize(file)));
    ASSERT_TRUE(AtomicFile::write(SqliteUserDefaults::checkFailedMarker(file), "damaged\n"));
    const QByteArray damaged = PageDamage::contents(file);

    QRandomGenerator random(17);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess helper;
        helper.start(QStringLiteral(STORE_CRASH_HELPER), {"open", dir.path()});
        ASSERT_TRUE(helper.waitForStarted());
        QThread::usleep(random.bounded(400'000));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished());
        if (helper.exitStatus() == QProcess::NormalExit)
            break; // finished before the kill
    }
    QProcess last;
    last.start(QStringLiteral(STORE_CRASH_HELPER), {"open", dir.path()});
    ASSERT_TRUE(last.waitForFinished(60000));
    EXPECT_EQ(last.readAllStandardOutput().trimmed(), QByteArray::number(entries.size() - page.cells));

    // One kept copy, however many starts were stopped midway.
    QStringList kept = QDir(dir.path()).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files);
    kept.removeIf([](const QString& name) { return name.endsWith(QLatin1String("-wal")); });
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    EXPECT_EQ(PageDamage::contents(dir.filePath(kept.first())), damaged);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".salvaged")));
    EXPECT_FALSE(QFile::exists(SqliteUserDefaults::checkFailedMarker(file)));
    SqliteUserDefaults d(file);
    const QList<TimeEntry> read = storedRecords<TimeEntry>(d, SettingsKeys::timeEntries);
    EXPECT_EQ(read.size(), entries.size() - page.cells);
    for (const TimeEntry& e : read)
        EXPECT_EQ(e, entries[e.id.sliced(1).toInt()]);
    Paths::setAppDataDirForTesting(QString());
}

} // namespace
