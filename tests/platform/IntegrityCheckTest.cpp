// A damaged file is found cheaply at open (the small tables) or by the full check
// off the caller's thread (the history), and salvaged at once; a healthy one is
// left as it is, and takes in its log.
#include "platform/SqliteUserDefaults.h"

#include "DefaultsFileTest.h"

#include "support/LogCapture.h"
#include "support/PageDamage.h"
#include "support/RowIds.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

namespace {

class IntegrityCheckTest : public DefaultsFileTest
{};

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

// A file that is not a readable database is kept aside, byte for byte, and what
// can still be read of it is carried into the store that takes its place.
TEST_F(IntegrityCheckTest, ADamagedFileIsKeptAsideAndWhatCanBeReadCarriedOver)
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
        const QByteArray bytes = PageDamage::contents(p);

        SqliteUserDefaults d(p);
        ASSERT_TRUE(d.isOpen());
        ASSERT_FALSE(d.damagedFileKeptAt().isEmpty());
        EXPECT_EQ(PageDamage::contents(d.damagedFileKeptAt()), bytes);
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
TEST_F(IntegrityCheckTest, DamageInTheHistoryFoundByTheFullCheckIsSalvagedAtOnce)
{
    for (const char* object : {"records", "records_by_owner"}) {
        SCOPED_TRACE(object);
        QTemporaryDir here;
        const QString p = here.filePath(QStringLiteral("defaults.sqlite"));
        const QString marker = SqliteUserDefaults::checkFailedMarker(p);
        writeHistory(p);
        damageLastPageOf(p, object);
        const QByteArray bytes = PageDamage::contents(p);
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
            EXPECT_EQ(PageDamage::contents(d.damagedFileKeptAt()), bytes);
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

TEST_F(IntegrityCheckTest, AHealthyFileStaysInPlaceAndUnmarked)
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

// What an earlier run left in the log goes into the file once the whole file has
// checked out, and the log is emptied: it does not grow from start to start.
TEST_F(IntegrityCheckTest, AHealthyFileTakesInItsLogAfterTheFullCheck)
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
