#include "platform/SqliteUserDefaults.h"

#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/NoFileHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("defaults.sqlite")); }
};

TEST_F(UserDefaultsTest, KindsStayApartAndSurviveReopening)
{
    {
        SqliteUserDefaults d(path());
        ASSERT_TRUE(d.isOpen());
        EXPECT_TRUE(d.setData(QStringLiteral("blob"), QByteArray("\x00\x01\xff", 3)));
        EXPECT_TRUE(d.setString(QStringLiteral("text"), QStringLiteral("héllo")));
        EXPECT_TRUE(d.setBool(QStringLiteral("flag"), true));
        EXPECT_TRUE(d.setInteger(QStringLiteral("n"), -42));
        EXPECT_TRUE(d.setDouble(QStringLiteral("x"), 0.25));
    }
    SqliteUserDefaults d(path());
    EXPECT_EQ(d.data(QStringLiteral("blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.string(QStringLiteral("text")), QStringLiteral("héllo"));
    EXPECT_EQ(d.boolean(QStringLiteral("flag")), true);
    EXPECT_EQ(d.integer(QStringLiteral("n")), -42);
    EXPECT_EQ(d.number(QStringLiteral("x")), 0.25);

    // A string is not data and data is not a string.
    EXPECT_FALSE(d.data(QStringLiteral("text")).has_value());
    EXPECT_FALSE(d.string(QStringLiteral("blob")).has_value());
    EXPECT_FALSE(d.data(QStringLiteral("missing")).has_value());

    EXPECT_TRUE(d.remove(QStringLiteral("text")));
    EXPECT_FALSE(d.contains(QStringLiteral("text")));
}

// A commit returns before its log is flushed; the flush that follows it off the
// writer's thread is waited for by `flushToDisk`, which never counts one that
// failed as done.
TEST_F(UserDefaultsTest, AFlushToTheDiskTellsWhetherItWasDone)
{
    SqliteUserDefaults d(path());
    ASSERT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(d.flushToDisk());

    LogCapture log;
    withoutFileHandles([&] {
        EXPECT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("w"))) << "the log is already open";
        EXPECT_FALSE(d.flushToDisk());
    });
    EXPECT_TRUE(log.contains(QStringLiteral("flush"))) << log.lines().join(u'\n').toStdString();
    ASSERT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("x")));
    EXPECT_TRUE(d.flushToDisk());
}

// Without waiting, a commit's mark tells whether the flush that puts it on the
// disk is over, and the end of that flush is announced.
TEST_F(UserDefaultsTest, ACommitsMarkTellsWhenItsFlushIsOver)
{
    SqliteUserDefaults d(path());
    ASSERT_TRUE(d.flushToDisk());
    d.holdFlushes(true);
    auto letGo = qScopeGuard([&] { d.holdFlushes(false); });
    ASSERT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("v")));
    const quint64 mark = d.lastCommitMark();
    EXPECT_TRUE(d.isFlushed(mark - 1));
    EXPECT_FALSE(d.isFlushed(mark));
    QSignalSpy ended(&d, &UserDefaults::flushEnded);
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);

    d.holdFlushes(false);
    ASSERT_TRUE(processEventsUntil([&] { return ended.count() > 0; }));
    EXPECT_TRUE(d.isFlushed(mark));
}

// A log past half the length SQLite's own checkpoint would wait for is copied into
// the file by the flushing thread, not by the commit that made it long: once the
// flush is done, the file alone holds every value.
TEST_F(UserDefaultsTest, ALongLogIsCopiedIntoTheFileWithItsFlush)
{
    SqliteUserDefaults d(path());
    const QByteArray page(3000, 'p');
    const QString log = path() + QStringLiteral("-wal");
    constexpr qint64 frameBytes = 24 + 4096;
    int written = 0;
    // A commit each, until one leaves 64 pages in the log: nothing was copied before.
    while (QFileInfo(log).size() < 32 + 64 * frameBytes)
        ASSERT_TRUE(d.setData(QStringLiteral("key %1").arg(written++), page));
    ASSERT_TRUE(d.flushToDisk());

    const QString fileAlone = dir.filePath(QStringLiteral("file-alone.sqlite"));
    ASSERT_TRUE(QFile::copy(path(), fileAlone));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(fileAlone).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM defaults", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), written);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

// One commit that alone makes the log long (a large import) leaves its copy into
// the file to the flushing thread as well: while flushes are held the file has
// not grown; once the flush is done it holds every value.
TEST_F(UserDefaultsTest, ALogMadeLongByOneCommitIsCopiedWithItsFlush)
{
    SqliteUserDefaults d(path());
    const qint64 before = QFileInfo(path()).size();
    d.holdFlushes(true);
    {
        const UserDefaults::Group group(d);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(d.setData(QStringLiteral("key %1").arg(i), QByteArray(3000, 'p')));
    }
    EXPECT_EQ(QFileInfo(path()).size(), before) << "the commit copied its own log into the file";
    d.holdFlushes(false);
    ASSERT_TRUE(d.flushToDisk());
    EXPECT_GE(QFileInfo(path()).size(), 200 * 3000);
    SqliteUserDefaults again(path());
    EXPECT_EQ(again.data(QStringLiteral("key 199")), QByteArray(3000, 'p'));
}

TEST_F(UserDefaultsTest, FilesArePrivate)
{
    SqliteUserDefaults d(path());
    d.setString(QStringLiteral("k"), QStringLiteral("v"));
    for (const QString& f : {path(), path() + QStringLiteral("-wal")}) {
        struct stat st
        {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
    }
}

TEST_F(UserDefaultsTest, GroupCommitsTogetherAndSignalsAfterCommit)
{
    SqliteUserDefaults d(path());
    QSignalSpy spy(&d, &UserDefaults::changed);
    {
        UserDefaults::Group group(d);
        d.setString(QStringLiteral("a"), QStringLiteral("1"));
        d.setString(QStringLiteral("b"), QStringLiteral("2"));
        d.setString(QStringLiteral("a"), QStringLiteral("3"));
        EXPECT_EQ(spy.count(), 0);
        SqliteUserDefaults other(path()); // a second reader sees nothing before the commit
        EXPECT_FALSE(other.contains(QStringLiteral("a")));
    }
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("b"));
    SqliteUserDefaults other(path());
    EXPECT_EQ(other.string(QStringLiteral("a")), QStringLiteral("3"));
}

TEST_F(UserDefaultsTest, FailedWriteIsLoggedAndReported)
{
    LogCapture log;
    SqliteUserDefaults broken(dir.filePath(QStringLiteral("missing/dir/defaults.sqlite")));
    EXPECT_FALSE(broken.isOpen());
    EXPECT_FALSE(broken.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(broken.remove(QStringLiteral("k")));
    EXPECT_TRUE(log.contains(QStringLiteral("user defaults write")));
    EXPECT_TRUE(log.contains(QStringLiteral("user defaults remove")));
}

QStringList rowIds(const UserDefaults& d, const QString& collection)
{
    QStringList ids;
    d.readRows(collection, [&](const QString& id, QByteArrayView) { ids << id; });
    return ids;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A few settings and a history of 2,000 rows, spread over many pages.
void writeHistory(const QString& path)
{
    SqliteUserDefaults d(path);
    d.beginGroup();
    for (int i = 0; i < 20; ++i)
        d.setString(QStringLiteral("key %1").arg(i), QStringLiteral("value %1").arg(i));
    for (int i = 0; i < 2000; ++i)
        d.putRow(QStringLiteral("c"), QString::number(i), QByteArray(300, 'r'));
    ASSERT_TRUE(d.endGroup());
}

// Overwrites the last page of one table or index of a closed database file.
void damageLastPageOf(const QString& path, const char* object)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  db, "SELECT max(pageno), (SELECT page_size FROM pragma_page_size) FROM dbstat WHERE name = ?1", -1,
                  &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(stmt, 1, object, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const qint64 page = sqlite3_column_int64(stmt, 0);
    const qint64 pageSize = sqlite3_column_int64(stmt, 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    ASSERT_GT(page, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * pageSize));
    f.write(QByteArray(pageSize, '\xff'));
}

TEST_F(UserDefaultsTest, RowsKeepTheirPlaceAcrossReopening)
{
    {
        SqliteUserDefaults d(path());
        for (const char* id : {"a", "b", "c"})
            ASSERT_TRUE(d.putRow(QStringLiteral("tasks"), QString::fromLatin1(id), QByteArray("v-") + id));
        ASSERT_TRUE(d.putRow(QStringLiteral("tasks"), QStringLiteral("a"), "changed")); // keeps its place
        ASSERT_TRUE(d.removeRow(QStringLiteral("tasks"), QStringLiteral("b")));
        ASSERT_TRUE(d.putRow(QStringLiteral("tasks"), QStringLiteral("b"), "back")); // a new row goes last
        ASSERT_TRUE(d.putRow(QStringLiteral("other"), QStringLiteral("a"), "elsewhere"));
    }
    SqliteUserDefaults d(path());
    QList<QPair<QString, QByteArray>> rows;
    d.readRows(QStringLiteral("tasks"), [&](const QString& id, QByteArrayView bytes) {
        rows.append({id, bytes.toByteArray()});
    });
    EXPECT_EQ(rows, (QList<QPair<QString, QByteArray>>{{"a", "changed"}, {"c", "v-c"}, {"b", "back"}}));
    EXPECT_EQ(rowIds(d, QStringLiteral("other")), QStringList{"a"});
    ASSERT_TRUE(d.removeRows(QStringLiteral("tasks")));
    EXPECT_TRUE(rowIds(d, QStringLiteral("tasks")).isEmpty());
    EXPECT_EQ(rowIds(d, QStringLiteral("other")), QStringList{"a"});
}

// What a launch read stays cached until it is handed back; the rows read the same
// afterwards.
TEST_F(UserDefaultsTest, ReleasingTheCacheHandsBackWhatReadingFilled)
{
    const QByteArray row(1000, 'x');
    {
        SqliteUserDefaults d(path());
        d.beginGroup();
        for (int i = 0; i < 1500; ++i)
            d.putRow(QStringLiteral("entries"), QString::number(i), row);
        ASSERT_TRUE(d.endGroup());
    }
    SqliteUserDefaults d(path());
    int count = 0;
    d.readRows(QStringLiteral("entries"), [&](const QString&, QByteArrayView) { ++count; });
    ASSERT_EQ(count, 1500);
    // The first reads go through a mapping of the file; after the release, through the cache.
    const auto mapped = [this] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path()) + '\n');
    };
    EXPECT_TRUE(mapped());
    d.releaseCache();
    EXPECT_FALSE(mapped());
    count = 0;
    d.readRows(QStringLiteral("entries"), [&](const QString&, QByteArrayView bytes) { count += bytes == row; });
    EXPECT_EQ(count, 1500);
    EXPECT_GT(d.cacheBytes(), 1'000'000);
    d.releaseCache();
    EXPECT_LT(d.cacheBytes(), 100'000);
    count = 0;
    d.readRows(QStringLiteral("entries"), [&](const QString&, QByteArrayView bytes) { count += bytes == row; });
    EXPECT_EQ(count, 1500);
}

// The recent rows: stamped at or after the instant, open, or without an instant;
// a file written before rows had stamps gains them and reads all its rows as recent.
TEST_F(UserDefaultsTest, RecentRowsAreTheNewOpenAndUnstampedOnes)
{
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE records (seq INTEGER PRIMARY KEY, collection TEXT NOT NULL, "
                               "id TEXT NOT NULL, value BLOB NOT NULL, UNIQUE (collection, id));"
                               "INSERT INTO records (collection, id, value) VALUES ('e', 'before', 'x')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    SqliteUserDefaults d(path());
    ASSERT_TRUE(d.isOpen());
    const QString e = QStringLiteral("e");
    ASSERT_TRUE(d.putRow(e, QStringLiteral("old"), "x", {100, false}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("old-open"), "x", {100, true}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("new"), "x", {500, false}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("at"), "x", {300, false}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("no-instant"), "x"));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("closed-later"), "x", {100, true}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("closed-later"), "x", {100, false})); // a rewrite replaces the stamp
    QStringList recent;
    ASSERT_TRUE(d.readRecentRows(e, 300, [&](const QString& id, QByteArrayView) { recent << id; }));
    EXPECT_EQ(recent, (QStringList{"before", "old-open", "new", "at", "no-instant"}));
    EXPECT_EQ(rowIds(d, e), (QStringList{"before", "old", "old-open", "new", "at", "no-instant", "closed-later"}));
}

// Rows are listed and removed by the record they belong to, within their collection;
// a rewrite changes the owner, and a row without one belongs to none.
TEST_F(UserDefaultsTest, RowsAreFoundAndRemovedByTheirOwner)
{
    SqliteUserDefaults d(path());
    const QString e = QStringLiteral("e"), other = QStringLiteral("other");
    ASSERT_TRUE(d.putRow(e, QStringLiteral("1"), "x", {100, false, QStringLiteral("A")}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("2"), "x", {100, false, QStringLiteral("B")}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("3"), "x", {100, false, QStringLiteral("A")}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("4"), "x", {100, false, QStringLiteral("C")}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("4"), "x", {100, false, QStringLiteral("B")}));
    ASSERT_TRUE(d.putRow(e, QStringLiteral("5"), "x"));
    ASSERT_TRUE(d.putRow(other, QStringLiteral("1"), "x", {100, false, QStringLiteral("A")}));
    const auto owners = [&d](const QString& collection) {
        QStringList found;
        EXPECT_TRUE(d.readRowOwners(collection, [&found](const QString& o) { found << o; }));
        found.sort();
        return found;
    };
    EXPECT_EQ(owners(e), (QStringList{"A", "B"}));

    // Asked about a few owners, the store answers those that own a row, each once.
    struct Ask
    {
        QString collection;
        QStringList owners;
        QStringList found;
    };
    const Ask asks[] = {
        {e, {"A", "Z", "B", "A"}, {"A", "B"}},
        {e, {"C"}, {}}, // its row went to B
        {e, {}, {}},
        {other, {"A", "B"}, {"A"}},
        {QStringLiteral("none"), {"A"}, {}},
    };
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.collection.toStdString() + ": " + ask.owners.join(u',').toStdString());
        QStringList found;
        EXPECT_TRUE(d.readOwnersAmong(ask.collection, ask.owners, [&found](const QString& o) { found << o; }));
        found.sort();
        EXPECT_EQ(found, ask.found);
    }

    ASSERT_TRUE(d.removeOwnedRows(e, QStringLiteral("A")));
    EXPECT_EQ(rowIds(d, e), (QStringList{"2", "4", "5"}));
    EXPECT_EQ(d.rowCount(e), 3);
    EXPECT_EQ(d.rowCount(QStringLiteral("none")), 0);
    EXPECT_EQ(owners(e), QStringList{"B"});
    EXPECT_EQ(rowIds(d, other), QStringList{"1"});
}

// Another process holds the write lock past the busy time-out: the group cannot
// begin, and none of its writes may land on their own.
TEST_F(UserDefaultsTest, AGroupThatCannotBeginWritesNothing)
{
    SqliteUserDefaults d(path());
    ASSERT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("old")));
    ASSERT_TRUE(d.putRow(QStringLiteral("c"), QStringLiteral("r"), "old"));
    {
        SqliteUserDefaults other(path());
        other.beginGroup(); // holds the write lock
        LogCapture log;
        d.beginGroup();
        other.endGroup(); // the lock is free again, but the group never began
    }
    EXPECT_FALSE(d.setString(QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_FALSE(d.setData(QStringLiteral("big"), QByteArray(SqliteUserDefaults::chunkedFrom + 5, 'x')));
    EXPECT_FALSE(d.putRow(QStringLiteral("c"), QStringLiteral("r"), "new"));
    EXPECT_FALSE(d.removeRows(QStringLiteral("c")));
    EXPECT_FALSE(d.endGroup());
    SqliteUserDefaults reader(path());
    EXPECT_EQ(reader.string(QStringLiteral("k")), QStringLiteral("old"));
    EXPECT_FALSE(reader.contains(QStringLiteral("big")));
    EXPECT_EQ(rowIds(reader, QStringLiteral("c")), QStringList{"r"});
    // The next group works again.
    d.beginGroup();
    EXPECT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_TRUE(d.endGroup());
}

// A file that is not a readable database is kept aside, byte for byte, and what
// can still be read of it is carried into the store that takes its place.
TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideAndWhatCanBeReadCarriedOver)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> damage;
        int rows; // of the 2,000 written
    };
    const QList<Case> cases{
        {"not a database",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'z'));
         },
         0},
        // Opening checks the small tables, whatever the size of the history.
        {"a page of the defaults",
         [](const QString& p) {
             writeHistory(p);
             damageLastPageOf(p, "defaults");
         },
         2000},
        {"a page of the chunks",
         [](const QString& p) {
             writeHistory(p);
             damageLastPageOf(p, "chunks");
         },
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        const QString p = here.filePath(QStringLiteral("defaults.sqlite"));
        c.damage(p);
        const QByteArray bytes = contents(p);

        SqliteUserDefaults d(p);
        ASSERT_TRUE(d.isOpen());
        ASSERT_FALSE(d.damagedFileKeptAt().isEmpty());
        EXPECT_EQ(contents(d.damagedFileKeptAt()), bytes);
        EXPECT_FALSE(d.damageNotice().isEmpty());
        EXPECT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("v")));
        EXPECT_EQ(rowIds(d, QStringLiteral("c")).size(), c.rows);
    }
    SqliteUserDefaults healthy(path());
    EXPECT_TRUE(healthy.damagedFileKeptAt().isEmpty());
    EXPECT_TRUE(healthy.damageNotice().isEmpty());
}

// Damage in the history is left to the full check; once it finds it, the file is
// salvaged at once, and the work that follows goes into the salvaged one.
TEST_F(UserDefaultsTest, DamageInTheHistoryFoundByTheFullCheckIsSalvagedAtOnce)
{
    for (const char* object : {"records", "records_by_owner"}) {
        SCOPED_TRACE(object);
        QTemporaryDir here;
        const QString p = here.filePath(QStringLiteral("defaults.sqlite"));
        const QString marker = SqliteUserDefaults::checkFailedMarker(p);
        writeHistory(p);
        damageLastPageOf(p, object);
        const QByteArray bytes = contents(p);
        {
            LogCapture log;
            SqliteUserDefaults d(p);
            ASSERT_TRUE(d.isOpen());
            EXPECT_TRUE(d.damagedFileKeptAt().isEmpty());
            EXPECT_EQ(d.string(QStringLiteral("key 7")), QStringLiteral("value 7"));

            QSignalSpy finished(&d, &SqliteUserDefaults::fullCheckFinished);
            QSignalSpy found(&d, &SqliteUserDefaults::damageFound);
            d.startFullCheck();
            ASSERT_TRUE(finished.wait(30'000));
            EXPECT_TRUE(finished.first().first().toBool());
            EXPECT_EQ(found.count(), 1);
            ASSERT_FALSE(d.damagedFileKeptAt().isEmpty());
            EXPECT_EQ(contents(d.damagedFileKeptAt()), bytes);
            EXPECT_FALSE(QFile::exists(marker));
            EXPECT_TRUE(log.contains(QStringLiteral("salvaging it")));
            EXPECT_TRUE(d.putRow(QStringLiteral("c"), QStringLiteral("after"), "typed after the warning"));
        }
        SqliteUserDefaults next(p);
        ASSERT_TRUE(next.isOpen());
        EXPECT_TRUE(next.damagedFileKeptAt().isEmpty());
        const QStringList ids = rowIds(next, QStringLiteral("c"));
        EXPECT_EQ(ids.last(), QStringLiteral("after"));
        EXPECT_GT(ids.size(), 1900);
    }
}

TEST_F(UserDefaultsTest, AHealthyFileStaysInPlaceAndUnmarked)
{
    const QString marker = SqliteUserDefaults::checkFailedMarker(path());
    writeHistory(path());
    {
        SqliteUserDefaults d(path());
        QSignalSpy finished(&d, &SqliteUserDefaults::fullCheckFinished);
        d.startFullCheck();
        ASSERT_TRUE(finished.wait(30'000));
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_FALSE(QFile::exists(marker));
    }
    {
        // Closed while its check runs: the check stops, and nothing is marked.
        SqliteUserDefaults d(path());
        d.startFullCheck();
    }
    EXPECT_FALSE(QFile::exists(marker));

    // A mark the file no longer deserves goes once the whole file checks out.
    QFile stale(marker);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SqliteUserDefaults d(path());
    EXPECT_TRUE(d.damagedFileKeptAt().isEmpty());
    EXPECT_EQ(rowIds(d, QStringLiteral("c")).size(), 2000);
    EXPECT_FALSE(QFile::exists(marker));
}

} // namespace

namespace {

// What an earlier run left in the log goes into the file once the whole file has
// checked out, and the log is emptied: it does not grow from start to start.
TEST_F(UserDefaultsTest, AHealthyFileTakesInItsLogAfterTheFullCheck)
{
    writeHistory(path());
    {
        // A run that ends without copying its log into the file, as a killed one does.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(
            sqlite3_exec(db, "UPDATE defaults SET value = 'again' WHERE key = 'key 3'", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    const QString log = path() + QStringLiteral("-wal");
    ASSERT_GT(QFileInfo(log).size(), 0);
    SqliteUserDefaults d(path());
    EXPECT_GT(QFileInfo(log).size(), 0) << "kept as it is until the file has checked out";
    QSignalSpy finished(&d, &SqliteUserDefaults::fullCheckFinished);
    d.startFullCheck();
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(QFileInfo(log).size(), 0);
    EXPECT_EQ(d.value(QStringLiteral("key 3"))->bytes, QByteArray("again"));
}

} // namespace
