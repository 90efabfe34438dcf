#include "platform/SqliteUserDefaults.h"

#include "DefaultsFileTest.h"

#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/NoFileHandles.h"
#include "support/RowIds.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

class UserDefaultsTest : public DefaultsFileTest
{};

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

} // namespace
