#include "platform/SqliteUserDefaults.h"

#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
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

TEST_F(UserDefaultsTest, FilesArePrivate)
{
    SqliteUserDefaults d(path());
    d.setString(QStringLiteral("k"), QStringLiteral("v"));
    for (const QString& f : {path(), path() + QStringLiteral("-wal")}) {
        struct stat st {};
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
    d.readRows(QStringLiteral("tasks"), [&](const QString& id, QByteArrayView bytes) { rows.append({id, bytes.toByteArray()}); });
    EXPECT_EQ(rows, (QList<QPair<QString, QByteArray>>{{"a", "changed"}, {"c", "v-c"}, {"b", "back"}}));
    EXPECT_EQ(rowIds(d, QStringLiteral("other")), QStringList{"a"});
    ASSERT_TRUE(d.removeRows(QStringLiteral("tasks")));
    EXPECT_TRUE(rowIds(d, QStringLiteral("tasks")).isEmpty());
    EXPECT_EQ(rowIds(d, QStringLiteral("other")), QStringList{"a"});
}

// The recent rows: stamped at or after the instant, open, or without an instant;
// a file written before rows had stamps gains them and reads all its rows as recent.
TEST_F(UserDefaultsTest, RecentRowsAreTheNewOpenAndUnstampedOnes)
{
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE records (seq INTEGER PRIMARY KEY, collection TEXT NOT NULL, "
                                   "id TEXT NOT NULL, value BLOB NOT NULL, UNIQUE (collection, id));"
                                   "INSERT INTO records (collection, id, value) VALUES ('e', 'before', 'x')",
                               nullptr, nullptr, nullptr), SQLITE_OK);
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

// A file that is not a readable database is kept aside, byte for byte, and a fresh store begins.
TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideAndAFreshStoreBegins)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> damage;
    };
    const QList<Case> cases{
        {"not a database", [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'z'));
         }},
        {"truncated", [](const QString& p) {
             {
                 SqliteUserDefaults d(p);
                 for (int i = 0; i < 2000; ++i)
                     d.putRow(QStringLiteral("c"), QString::number(i), QByteArray(300, 'r'));
             }
             QFile f(p);
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"page damaged", [](const QString& p) {
             {
                 SqliteUserDefaults d(p);
                 for (int i = 0; i < 2000; ++i)
                     d.putRow(QStringLiteral("c"), QString::number(i), QByteArray(300, 'r'));
             }
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(f.size() / 2);
             f.write(QByteArray(4096, '\xff'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        const QString p = here.filePath(QStringLiteral("defaults.sqlite"));
        c.damage(p);
        QFile original(p);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();

        SqliteUserDefaults d(p);
        ASSERT_TRUE(d.isOpen());
        ASSERT_FALSE(d.damagedFileKeptAt().isEmpty());
        QFile kept(d.damagedFileKeptAt());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        EXPECT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("v")));
        EXPECT_TRUE(rowIds(d, QStringLiteral("c")).isEmpty());
    }
    SqliteUserDefaults healthy(path());
    EXPECT_TRUE(healthy.damagedFileKeptAt().isEmpty());
}

} // namespace
