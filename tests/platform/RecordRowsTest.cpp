// Records as rows: their order, their stamps and their owners.
#include "platform/SqliteUserDefaults.h"

#include "DefaultsFileTest.h"

#include "support/RowIds.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

class RecordRowsTest : public DefaultsFileTest
{};

TEST_F(RecordRowsTest, RowsKeepTheirPlaceAcrossReopening)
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

// The recent rows: stamped at or after the instant, open, or without an instant;
// a file written before rows had stamps gains them and reads all its rows as recent.
TEST_F(RecordRowsTest, RecentRowsAreTheNewOpenAndUnstampedOnes)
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
TEST_F(RecordRowsTest, RowsAreFoundAndRemovedByTheirOwner)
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

} // namespace
