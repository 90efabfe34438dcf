// A damaged page of any table or index of a file with work in it: the file is
// salvaged, every row that can still be read is kept, and the damaged file stays
// beside it byte for byte.
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"

#include "support/LogCapture.h"
#include "support/PageDamage.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using Rows = QMap<QString, QList<std::pair<QString, QByteArray>>>; // collection -> (id, bytes) in stored order

const QStringList collections{"tasks", "entries", "logs", "sync-outbox:U1", "notes"};
const QString big = QStringLiteral("big value");

QStringList keys()
{
    QStringList out;
    for (int i = 0; i < 40; ++i)
        out << QStringLiteral("setting %1").arg(i);
    return out << big;
}

// Settings, a value large enough to be kept in chunks, and rows of every kind:
// tasks, entries with their instants and owners (some open), switch records,
// queued operations, and a few rows long enough to spill onto overflow pages.
void writeWork(const QString& path)
{
    SqliteUserDefaults d(path);
    ASSERT_TRUE(d.isOpen());
    d.beginGroup();
    for (int i = 0; i < 40; ++i)
        d.setString(QStringLiteral("setting %1").arg(i), QStringLiteral("value %1 ").arg(i).repeated(i % 7 + 1));
    QByteArray large;
    for (int i = 0; large.size() < SqliteUserDefaults::chunkedFrom * 2; ++i)
        large += QByteArray::number(i) + ',';
    d.setData(big, large);
    const auto row = [](const QString& c, int i, int size) {
        QByteArray bytes = QStringLiteral("{\"id\":\"%1-%2\"}").arg(c).arg(i).toUtf8();
        return bytes + QByteArray(size, char('a' + i % 26));
    };
    for (int i = 0; i < 300; ++i)
        d.putRow(collections[0], QStringLiteral("T%1").arg(i), row(collections[0], i, 120));
    for (int i = 0; i < 2500; ++i)
        d.putRow(collections[1], QStringLiteral("E%1").arg(i), row(collections[1], i, 150),
                 RowStamp{1'700'000'000'000 + i * 60'000LL, i % 500 == 0, QStringLiteral("T%1").arg(i % 300)});
    for (int i = 0; i < 800; ++i)
        d.putRow(collections[2], QStringLiteral("L%1").arg(i), row(collections[2], i, 90),
                 RowStamp{1'700'000'000'000 + i * 90'000LL, false, QStringLiteral("T%1").arg(i % 300)});
    for (int i = 0; i < 400; ++i)
        d.putRow(collections[3], QStringLiteral("Q%1").arg(i), row(collections[3], i, 200));
    for (int i = 0; i < 12; ++i)
        d.putRow(collections[4], QStringLiteral("N%1").arg(i), row(collections[4], i, 9000));
    ASSERT_TRUE(d.endGroup());
}

Rows rowsOf(const UserDefaults& d)
{
    Rows rows;
    for (const QString& c : collections) {
        auto& list = rows[c];
        d.readRows(c, [&](const QString& id, QByteArrayView bytes) { list.append({id, bytes.toByteArray()}); });
    }
    return rows;
}

QMap<QString, std::optional<UserDefaults::Value>> valuesOf(const UserDefaults& d)
{
    QMap<QString, std::optional<UserDefaults::Value>> values;
    for (const QString& k : keys())
        values[k] = d.value(k);
    return values;
}

qsizetype countOf(const Rows& rows)
{
    qsizetype n = 0;
    for (const auto& list : rows)
        n += list.size();
    return n;
}

// Every row of `after` is the row of `before` with its id, in the same order; returns how many are missing.
qsizetype missingRows(const Rows& before, const Rows& after)
{
    qsizetype missing = 0;
    for (const QString& c : collections) {
        const auto& was = before[c];
        const auto& is = after[c];
        qsizetype j = 0;
        for (const auto& [id, bytes] : was) {
            if (j < is.size() && is[j].first == id) {
                EXPECT_EQ(is[j].second, bytes) << c.toStdString() << " " << id.toStdString();
                ++j;
            } else {
                ++missing;
            }
        }
        EXPECT_EQ(j, is.size()) << c.toStdString() << ": rows out of order or unknown";
    }
    return missing;
}

QString number(qsizetype n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(n));
}

// The app as it starts on a file: open, read every collection and value, then
// the full check in the background.
void startAndCheck(SqliteUserDefaults& d)
{
    rowsOf(d);
    valuesOf(d);
    QSignalSpy finished(&d, &SqliteUserDefaults::fullCheckFinished);
    d.startFullCheck();
    if (finished.isEmpty())
        ASSERT_TRUE(finished.wait(30'000));
}

TEST(Salvage, ADamagedPageOfAnyTableOrIndexLosesOnlyTheRowsOnIt)
{
    enum Where { Root, MiddleLeaf, LastLeaf };
    struct Case
    {
        QByteArray object;
        Where where;
    };
    QList<Case> cases{{"records", MiddleLeaf}, {"records_in_order", MiddleLeaf}};
    for (const char* object :
         {"sqlite_schema", "defaults", "chunks", "records", "sqlite_autoindex_defaults_1", "sqlite_autoindex_chunks_1",
          "sqlite_autoindex_records_1", "records_in_order", "records_by_stamp", "records_open", "records_by_owner"})
        for (Where where : {Root, LastLeaf})
            cases.append({object, where});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object.toStdString()
                     + (c.where == Root         ? " (root page)"
                        : c.where == MiddleLeaf ? " (a middle leaf)"
                                                : " (last leaf page)"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
        writeWork(path);
        Rows before;
        QMap<QString, std::optional<UserDefaults::Value>> valuesBefore;
        {
            SqliteUserDefaults d(path);
            before = rowsOf(d);
            valuesBefore = valuesOf(d);
        }
        const QList<PageDamage::Page> pages = PageDamage::pagesOf(path, c.object);
        ASSERT_FALSE(pages.isEmpty());
        QList<PageDamage::Page> leaves;
        for (const PageDamage::Page& p : pages)
            if (p.type == "leaf" && !p.root)
                leaves << p;
        if (c.where != Root && leaves.isEmpty())
            continue; // a tree of one page: its root is its only leaf
        const PageDamage::Page page =
            c.where == Root         ? *std::find_if(pages.cbegin(), pages.cend(), [](const auto& p) { return p.root; })
            : c.where == MiddleLeaf ? leaves[leaves.size() / 2]
                                    : leaves.last();
        ASSERT_TRUE(PageDamage::damage(path, page.number, PageDamage::pageSize(path)));
        const QByteArray damaged = PageDamage::contents(path);
        // Rows on a damaged leaf of a table are gone; everything else is found again.
        const bool tableLeaf = page.type == "leaf" && !c.object.startsWith("sqlite_autoindex")
                               && !c.object.startsWith("records_") && c.object != "sqlite_schema";
        const qsizetype lostRecords = tableLeaf && c.object == "records" ? page.cells : 0;
        const qsizetype lostValues = tableLeaf && c.object == "defaults" ? page.cells : 0;

        LogCapture log;
        QString kept, notice;
        {
            SqliteUserDefaults d(path);
            ASSERT_TRUE(d.isOpen());
            startAndCheck(d);
            kept = d.damagedFileKeptAt();
            notice = d.damageNotice();
            // Work goes on in the salvaged file.
            EXPECT_TRUE(d.setString(QStringLiteral("after"), QStringLiteral("typed after the damage")));
            EXPECT_TRUE(d.putRow(collections[0], QStringLiteral("T-new"), "new task"));
        }
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(PageDamage::contents(kept), damaged);
        EXPECT_FALSE(QFile::exists(SqliteUserDefaults::checkFailedMarker(path)));

        SqliteUserDefaults next(path);
        ASSERT_TRUE(next.isOpen());
        EXPECT_TRUE(next.damagedFileKeptAt().isEmpty()) << "told once";
        EXPECT_EQ(next.string(QStringLiteral("after")), QStringLiteral("typed after the damage"));
        Rows after = rowsOf(next);
        ASSERT_FALSE(after[collections[0]].isEmpty());
        EXPECT_EQ(after[collections[0]].takeLast(), std::make_pair(QStringLiteral("T-new"), QByteArray("new task")));
        EXPECT_EQ(missingRows(before, after), lostRecords);

        qsizetype valuesMissing = 0;
        const auto valuesAfter = valuesOf(next);
        for (const QString& k : keys()) {
            if (!valuesAfter[k]) {
                ++valuesMissing;
                continue;
            }
            if (k == big && c.object == "chunks") // a lost chunk shortens the value
                EXPECT_TRUE(valuesBefore[k]->bytes.startsWith(valuesAfter[k]->bytes));
            else
                EXPECT_EQ(valuesAfter[k], valuesBefore[k]) << k.toStdString();
        }
        if (c.object == "defaults")
            EXPECT_LE(valuesMissing, lostValues);
        else
            EXPECT_EQ(valuesMissing, 0);

        const qsizetype total = countOf(before);
        EXPECT_TRUE(notice.startsWith(QStringLiteral("Pendro's data file was damaged. %1 of %2 records were recovered; "
                                                     "the damaged file was kept as %3.")
                                          .arg(number(total - lostRecords), number(total), kept)))
            << notice.toStdString();
        EXPECT_EQ(notice.contains(QStringLiteral("Some settings")), lostValues > 0) << notice.toStdString();
    }
}

// A row long enough to spill onto overflow pages, whose overflow page is damaged:
// the other rows are all there; that one is kept as far as it could be read.
TEST(Salvage, ADamagedOverflowPageCostsOneRowAtMost)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
    writeWork(path);
    Rows before;
    {
        SqliteUserDefaults d(path);
        before = rowsOf(d);
    }
    const QList<PageDamage::Page> pages = PageDamage::pagesOf(path, "records");
    const auto overflow =
        std::find_if(pages.cbegin(), pages.cend(), [](const auto& p) { return p.type == "overflow"; });
    ASSERT_NE(overflow, pages.cend());
    ASSERT_TRUE(PageDamage::damage(path, overflow->number, PageDamage::pageSize(path)));
    {
        SqliteUserDefaults d(path);
        startAndCheck(d);
        EXPECT_FALSE(d.damagedFileKeptAt().isEmpty());
    }
    SqliteUserDefaults next(path);
    const Rows after = rowsOf(next);
    qsizetype differing = 0;
    for (const QString& c : collections)
        for (const auto& [id, bytes] : after[c])
            for (const auto& [wasId, was] : before[c])
                if (wasId == id && was != bytes)
                    ++differing;
    EXPECT_LE(countOf(before) - countOf(after) + differing, 1);
}

// Commits still in the write-ahead log (the app was killed before they were
// copied into the file) are salvaged with the rest, and the log is kept too.
TEST(Salvage, CommitsInTheLogAreSalvagedAndTheLogIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
    writeWork(path);
    const QList<PageDamage::Page> pages = PageDamage::pagesOf(path, "records");
    const auto firstLeaf = std::find_if(pages.cbegin(), pages.cend(), [](const auto& p) { return p.type == "leaf"; });
    ASSERT_NE(firstLeaf, pages.cend());
    {
        // A connection that ends without copying its log into the file, as a killed one does.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; "
                               "INSERT INTO records (collection, id, value) VALUES ('tasks', 'T-late', 'late task'); "
                               "INSERT INTO defaults VALUES ('late setting', 'string', 'late');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    ASSERT_TRUE(PageDamage::damage(path, firstLeaf->number, PageDamage::pageSize(path)));
    const QByteArray damaged = PageDamage::contents(path);
    const QByteArray log = PageDamage::contents(path + QStringLiteral("-wal"));
    QString kept;
    {
        SqliteUserDefaults d(path);
        startAndCheck(d);
        kept = d.damagedFileKeptAt();
        EXPECT_TRUE(d.damageNotice().contains(QStringLiteral(" of 4,013 records were recovered")))
            << d.damageNotice().toStdString();
    }
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(PageDamage::contents(kept), damaged);
    EXPECT_EQ(PageDamage::contents(kept + QStringLiteral("-wal")), log);
    SqliteUserDefaults next(path);
    EXPECT_EQ(next.string(QStringLiteral("late setting")), QStringLiteral("late"));
    QStringList ids;
    next.readRows(QStringLiteral("tasks"), [&](const QString& id, QByteArrayView) { ids << id; });
    EXPECT_EQ(ids.last(), QStringLiteral("T-late"));
}

// Files that are all that is left of a store: an empty file, a log without its
// file, garbage. Each is kept and the user told; none is taken for a new start.
TEST(Salvage, WhatIsLeftOfAStoreIsKeptAndToldNeverTakenForANewStart)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> make;
        const char* notice;
    };
    const QList<Case> cases{
        {"an empty file",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "nothing in it could be read"},
        {"garbage",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'z'));
         },
         "nothing in it could be read"},
        {"truncated to half",
         [](const QString& p) {
             writeWork(p);
             QFile f(p);
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         "records were recovered"},
        {"a log without its file",
         [](const QString& p) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &db), SQLITE_OK);
             sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
             ASSERT_EQ(
                 sqlite3_exec(
                     db,
                     "PRAGMA journal_mode=WAL; "
                     "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value BLOB NOT NULL); "
                     "INSERT INTO defaults VALUES ('kept setting', 'string', 'here');",
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
             sqlite3_close(db);
             ASSERT_TRUE(QFile::remove(p));
         },
         "Pendro's data file was damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
        c.make(path);
        const QByteArray bytes = PageDamage::contents(path);
        LogCapture log;
        SqliteUserDefaults d(path);
        ASSERT_TRUE(d.isOpen());
        ASSERT_FALSE(d.damagedFileKeptAt().isEmpty());
        EXPECT_EQ(PageDamage::contents(d.damagedFileKeptAt()), bytes);
        EXPECT_TRUE(d.damageNotice().contains(QLatin1String(c.notice))) << d.damageNotice().toStdString();
        EXPECT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("v")));
    }
}

// A new store is made whole before it takes its name: a start killed at any
// point never leaves an empty file that the next start would take for damage.
TEST(Salvage, ANewStoreIsNeverAnEmptyFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
    {
        SqliteUserDefaults d(path);
        ASSERT_TRUE(d.isOpen());
        EXPECT_GT(QFileInfo(path).size(), 0);
        EXPECT_TRUE(d.damageNotice().isEmpty());
        struct stat st
        {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"defaults.sqlite"});
    SqliteUserDefaults again(path);
    EXPECT_TRUE(again.damagedFileKeptAt().isEmpty());
}

} // namespace

namespace {

// A store that cannot be opened (here its log is out of reach) is neither salvaged
// nor replaced: the app learns why, and the file is left as it is.
TEST(Salvage, AStoreThatCannotBeOpenedIsLeftAsItIsAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
    {
        SqliteUserDefaults d(path);
        ASSERT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("v")));
    }
    const QByteArray bytes = PageDamage::contents(path);
    ASSERT_TRUE(QDir().mkdir(path + QStringLiteral("-wal")));
    LogCapture log;
    {
        SqliteUserDefaults d(path);
        EXPECT_FALSE(d.isOpen());
        EXPECT_TRUE(d.openError().contains(path)) << d.openError().toStdString();
        EXPECT_TRUE(d.damagedFileKeptAt().isEmpty());
    }
    EXPECT_EQ(PageDamage::contents(path), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
    ASSERT_TRUE(QDir().rmdir(path + QStringLiteral("-wal")));
    SqliteUserDefaults d(path);
    EXPECT_TRUE(d.openError().isEmpty());
    EXPECT_EQ(d.string(QStringLiteral("k")), QStringLiteral("v"));
}

} // namespace

namespace {

// Damage found while the app runs, on a disk where the salvaged copy cannot be
// written: the app goes on with the damaged file (the user told), the file is
// marked (privately, whatever the umask), and the next start salvages it with
// what was written meanwhile.
TEST(Salvage, WhenASalvageCannotBeWrittenTheNextStartDoesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
    writeWork(path);
    const QList<PageDamage::Page> pages = PageDamage::pagesOf(path, "records_by_owner");
    ASSERT_FALSE(pages.isEmpty());
    ASSERT_TRUE(PageDamage::damage(path, pages.last().number, PageDamage::pageSize(path)));
    const QString blocked = path + QStringLiteral(".salvaging"); // where the copy would be built
    ASSERT_TRUE(QDir().mkdir(blocked));
    const QString marker = SqliteUserDefaults::checkFailedMarker(path);
    {
        LogCapture log;
        SqliteUserDefaults d(path);
        const mode_t old = ::umask(0);
        QSignalSpy found(&d, &SqliteUserDefaults::damageFound);
        QSignalSpy finished(&d, &SqliteUserDefaults::fullCheckFinished);
        d.startFullCheck();
        const bool done = finished.wait(30'000);
        ::umask(old);
        ASSERT_TRUE(done);
        EXPECT_EQ(found.count(), 1);
        EXPECT_TRUE(d.damageNotice().contains(QStringLiteral("could not be repaired now")))
            << d.damageNotice().toStdString();
        EXPECT_TRUE(d.isOpen());
        struct stat st
        {};
        ASSERT_EQ(::stat(QFile::encodeName(marker).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(d.putRow(collections[0], QStringLiteral("T-meanwhile"), "typed meanwhile"));
    }
    ASSERT_TRUE(QDir().rmdir(blocked));
    SqliteUserDefaults next(path);
    ASSERT_TRUE(next.isOpen());
    EXPECT_FALSE(next.damagedFileKeptAt().isEmpty());
    EXPECT_TRUE(next.damageNotice().contains(QStringLiteral("4,013 of 4,013 records were recovered")))
        << next.damageNotice().toStdString();
    EXPECT_EQ(rowsOf(next)[collections[0]].last().first, QStringLiteral("T-meanwhile"));
    EXPECT_FALSE(QFile::exists(marker));
}

} // namespace

namespace {

// Fault: a damaged page of the settings brought the onboarding screens back,
// although every record was saved. Records are written only after onboarding, so
// a salvage that kept records keeps the flag too, and every setting it can read;
// with no record, nothing is made up.
TEST(Salvage, ADamagedSettingsPageKeepsTheOnboardingFlag)
{
    for (const bool withRecords : {true, false}) {
        SCOPED_TRACE(withRecords ? "records kept" : "no records");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.sqlite"));
        QStringList settings;
        {
            SqliteUserDefaults d(path);
            d.beginGroup();
            // Settings over several pages, the flag among them.
            for (int i = 0; i < 60; ++i) {
                settings << QStringLiteral("setting %1").arg(i, 2, 10, QLatin1Char('0'));
                d.setString(settings.last(), QStringLiteral("value %1 ").arg(i).repeated(30));
                if (i == 30)
                    d.setBool(SettingsKeys::onboardingCompleted, true);
            }
            if (withRecords)
                for (int i = 0; i < 20; ++i)
                    d.putRow(QStringLiteral("pendro:tasks"), QStringLiteral("T%1").arg(i),
                             QByteArray("{\"id\":\"T") + QByteArray::number(i) + "\"}");
            ASSERT_TRUE(d.endGroup());
        }
        const qint64 size = PageDamage::pageSize(path);
        const QByteArray file = PageDamage::contents(path);
        const QList<PageDamage::Page> pages = PageDamage::pagesOf(path, "defaults");
        const auto holding = std::find_if(pages.cbegin(), pages.cend(), [&](const PageDamage::Page& p) {
            return p.type == "leaf"
                   && file.mid((p.number - 1) * size, size).contains(SettingsKeys::onboardingCompleted.toUtf8());
        });
        ASSERT_NE(holding, pages.cend());
        ASSERT_GT(pages.size(), 2) << "the settings span pages, so some are read after the damage";
        ASSERT_TRUE(PageDamage::damage(path, holding->number, size));

        LogCapture log;
        SqliteUserDefaults d(path);
        ASSERT_TRUE(d.isOpen());
        ASSERT_FALSE(d.damagedFileKeptAt().isEmpty());
        EXPECT_EQ(d.boolean(SettingsKeys::onboardingCompleted), withRecords ? std::optional(true) : std::nullopt);
        int kept = 0;
        for (int i = 0; i < settings.size(); ++i)
            if (const auto value = d.string(settings[i])) {
                EXPECT_EQ(*value, QStringLiteral("value %1 ").arg(i).repeated(30));
                ++kept;
            }
        EXPECT_EQ(kept, settings.size() - holding->cells + 1) << "only the settings of the damaged page are lost";
        EXPECT_TRUE(d.damageNotice().contains(QStringLiteral("Some settings may not have been recovered")))
            << d.damageNotice().toStdString();
        qsizetype rows = 0;
        d.readRows(QStringLiteral("pendro:tasks"), [&](const QString&, QByteArrayView) { ++rows; });
        EXPECT_EQ(rows, withRecords ? 20 : 0);
    }
}

} // namespace
