/*
 * Checks that SqliteUserDefaults keeps a large value whole while storing it as numbered rows in
 * the chunks table, and that a rewrite touches just the rows that differ. Where writes are
 * counted, two connections share one file: the defaults object under test, and ChunkWrites, whose
 * triggers note each inserted or updated chunk in the file itself. The defaults object is opened
 * first, because the triggers need the chunks table to exist. Further SqliteUserDefaults objects
 * on the same path show what reached the file, apart from anything a longer-lived object
 * remembers.
 */
#include "platform/SqliteUserDefaults.h"

#include "DefaultsFileTest.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

constexpr qsizetype C = SqliteUserDefaults::chunkSize;

// The same size and seed give the same bytes again, so a test can rebuild the expected value
// instead of keeping it.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

// Watches the file from a connection of its own: a trigger notes every chunk written.
class ChunkWrites
{
public:
    // The triggers become part of the file's schema, so they fire for a write by any connection.
    // Deletions leave no note; chunkRows() shows those.
    explicit ChunkWrites(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        // Waits up to two seconds for a lock the other connection holds, instead of failing at
        // once.
        sqlite3_busy_timeout(m_db, 2000);
        exec("CREATE TABLE IF NOT EXISTS written (seq INTEGER)");
        exec("CREATE TRIGGER IF NOT EXISTS chunk_insert AFTER INSERT ON chunks BEGIN INSERT INTO written VALUES "
             "(NEW.seq); END");
        exec("CREATE TRIGGER IF NOT EXISTS chunk_update AFTER UPDATE ON chunks BEGIN INSERT INTO written VALUES "
             "(NEW.seq); END");
    }
    ~ChunkWrites() { sqlite3_close(m_db); }

    // The chunks written since the last call, in order.
    QList<qint64> take()
    {
        QList<qint64> seqs;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT seq FROM written ORDER BY rowid", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            seqs << sqlite3_column_int64(stmt, 0);
        // The read is finished before the notes are deleted, and the deletion makes the next call
        // start from nothing.
        sqlite3_finalize(stmt);
        exec("DELETE FROM written");
        return seqs;
    }
    qint64 chunkRows()
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT count(*) FROM chunks", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const qint64 n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    }

private:
    // ASSERT_EQ returns from the function it stands in, so a failure here is recorded but does not
    // stop the calling test.
    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    sqlite3* m_db = nullptr;
};

class ChunkedValuesTest : public DefaultsFileTest
{};

TEST_F(ChunkedValuesTest, LargeValuesReadBackWholeAfterReopening)
{
    // Three sizes sit around the threshold, 7 * C + 17 ends in a partial chunk and 40 * C ends
    // exactly on a boundary. Each size serves as key and seed too.
    const QList<qsizetype> sizes{SqliteUserDefaults::chunkedFrom - 1, SqliteUserDefaults::chunkedFrom,
                                 SqliteUserDefaults::chunkedFrom + 1, 7 * C + 17, 40 * C};
    {
        SqliteUserDefaults d(path());
        for (qsizetype size : sizes)
            ASSERT_TRUE(d.setData(QString::number(size), randomBytes(size, quint32(size))));
    }
    SqliteUserDefaults d(path());
    for (qsizetype size : sizes)
        EXPECT_EQ(d.data(QString::number(size)), randomBytes(size, quint32(size))) << size;
}

// A save whose end changed writes the changed chunks only, and reads stay whole.
TEST_F(ChunkedValuesTest, OnlyTheChunksThatDifferAreWritten)
{
    const QByteArray base = randomBytes(10 * C + 100, 1);
    struct Step
    {
        const char* name;
        QByteArray value;
        QList<qint64> written;
        qint64 rows;
    };
    QByteArray closedNearEnd = base;
    closedNearEnd.insert(base.size() - 50, "\"endedAt\":\"2024-05-02T12:00:00.000Z\",");
    QByteArray middle = base;
    middle[4 * C + 3] = 'x';
    // Chunks count from 0, so the base of 10 * C + 100 bytes fills chunks 0 to 9 and puts 100
    // bytes in chunk 10: 11 rows. Adding C bytes fills chunk 10 and leaves 100 bytes for chunk 11.
    // Offset 4 * C + 3 lies in chunk 4. Cutting to 8 * C + 5 rewrites chunk 8 with 5 bytes and
    // drops 9 and 10, leaving 9 rows.
    const Step steps[] = {
        {"unchanged", base, {}, 11},
        {"appended within the last chunk", base + "tail", {10}, 11},
        {"appended into a new chunk", base + QByteArray(C, 'a'), {10, 11}, 12},
        {"a record near the end grows", closedNearEnd, {10}, 11},
        {"one byte in the middle", middle, {4}, 11},
        {"shrunk by two chunks", base.first(8 * C + 5), {8}, 9},
    };
    SqliteUserDefaults d(path());
    ChunkWrites writes(path());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Each step starts from base again, and take() discards the notes of that reset.
        ASSERT_TRUE(d.setData(QStringLiteral("k"), base));
        writes.take();
        ASSERT_TRUE(d.setData(QStringLiteral("k"), s.value));
        EXPECT_EQ(writes.take(), s.written);
        EXPECT_EQ(writes.chunkRows(), s.rows);
        EXPECT_EQ(SqliteUserDefaults(path()).data(QStringLiteral("k")), s.value) << "as another connection reads it";
    }
}

TEST_F(ChunkedValuesTest, AfterReopeningTheFirstReadLetsTheNextWriteSkipUnchangedChunks)
{
    const QByteArray base = randomBytes(6 * C, 2);
    SqliteUserDefaults(path()).setData(QStringLiteral("k"), base);
    SqliteUserDefaults d(path());
    ChunkWrites writes(path());
    // This read comes before the write on purpose: it is how d learns what is stored, having
    // written nothing itself.
    ASSERT_EQ(d.data(QStringLiteral("k")), base);
    ASSERT_TRUE(d.setData(QStringLiteral("k"), base + "x"));
    // The base fills chunks 0 to 5 exactly, so the added byte is alone in chunk 6.
    EXPECT_EQ(writes.take(), QList<qint64>({6}));
}

// Another connection wrote meanwhile: what this one remembers is no guide, so it writes every chunk.
TEST_F(ChunkedValuesTest, AWriteByAnotherConnectionIsNeverMistakenForTheLastValue)
{
    const QByteArray v1 = randomBytes(6 * C, 3);
    QByteArray v2 = v1;
    // XOR with a non-zero value is sure to change the byte, which is the first of chunk 2.
    v2[2 * C] = char(v2[2 * C] ^ 0x55);
    const QByteArray v3 = v1 + "end";
    SqliteUserDefaults a(path());
    ASSERT_TRUE(a.setData(QStringLiteral("k"), v1));
    {
        SqliteUserDefaults b(path());
        ASSERT_TRUE(b.setData(QStringLiteral("k"), v2));
    }
    // Compared with the v1 that a wrote last, only chunk 6 is new; writing just that would leave
    // v2's chunk 2 inside v3.
    ASSERT_TRUE(a.setData(QStringLiteral("k"), v3));
    EXPECT_EQ(SqliteUserDefaults(path()).data(QStringLiteral("k")), v3);
    EXPECT_EQ(a.data(QStringLiteral("k")), v3);

    SqliteUserDefaults(path()).setData(QStringLiteral("k"), v2);
    EXPECT_EQ(a.data(QStringLiteral("k")), v2) << "reads see the other connection's value";
}

TEST_F(ChunkedValuesTest, ASmallValueOrARemovalTakesTheChunksAway)
{
    SqliteUserDefaults d(path());
    ChunkWrites writes(path());
    QSignalSpy changed(&d, &UserDefaults::changed);
    ASSERT_TRUE(d.setData(QStringLiteral("k"), randomBytes(5 * C, 4)));
    ASSERT_TRUE(d.setString(QStringLiteral("k"), QStringLiteral("small")));
    EXPECT_EQ(writes.chunkRows(), 0);
    EXPECT_EQ(d.string(QStringLiteral("k")), QStringLiteral("small"));
    ASSERT_TRUE(d.setData(QStringLiteral("k"), randomBytes(5 * C, 4)));
    ASSERT_TRUE(d.remove(QStringLiteral("k")));
    EXPECT_EQ(writes.chunkRows(), 0);
    EXPECT_FALSE(d.contains(QStringLiteral("k")));
    // Two setData calls, one setString and one remove: one signal each.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ChunkedValuesTest, AGroupCommitsTheChunksWithEverythingElse)
{
    SqliteUserDefaults d(path());
    const QByteArray big = randomBytes(5 * C, 5);
    {
        UserDefaults::Group group(d);
        d.setData(QStringLiteral("k"), big);
        d.setString(QStringLiteral("other"), QStringLiteral("x"));
        // Opened while the group is still open, so it must not see the key. It is destroyed before
        // the group, whose end commits.
        SqliteUserDefaults reader(path());
        EXPECT_FALSE(reader.contains(QStringLiteral("k")));
    }
    EXPECT_EQ(SqliteUserDefaults(path()).data(QStringLiteral("k")), big);
}

} // namespace
