/*
 * Gives each outbox test a temporary database and lets it check the stored rows without going
 * through the queue. The fixture opens the defaults file during set-up but builds the outbox only
 * on request, so a test can plant rows or old files before the queue first reads them. The row
 * watch shares nothing with the outbox but that file, where its triggers also fire for writes made
 * by the fixture's own connection. It must exist before the writes it is to record.
 */
#pragma once

#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "store/OutboxLegacyFile.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison shows
// readable text instead of a list of characters.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The defaults file seen from a connection of its own: triggers note every row
// that a committed transaction wrote, and can refuse every write to a collection
// (as a full disk would: the writer's group then rolls back).
class RowWatch
{
public:
    // The records table must already exist, or creating the triggers fails. Tables and triggers
    // are part of the file's schema, hence IF NOT EXISTS for a second watch on the same file.
    explicit RowWatch(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        // Waits up to two seconds for another connection's lock instead of failing at once with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 2000);
        exec("CREATE TABLE IF NOT EXISTS row_log (what TEXT)");
        exec("CREATE TABLE IF NOT EXISTS refused (collection TEXT)");
        // The log row belongs to the writer's own transaction, so a rollback removes it together
        // with the record.
        exec("CREATE TRIGGER IF NOT EXISTS row_put AFTER INSERT ON records "
             "BEGIN INSERT INTO row_log VALUES ('put ' || NEW.collection || ' ' || NEW.id); END");
        exec("CREATE TRIGGER IF NOT EXISTS row_update AFTER UPDATE ON records "
             "BEGIN INSERT INTO row_log VALUES ('put ' || NEW.collection || ' ' || NEW.id); END");
        exec("CREATE TRIGGER IF NOT EXISTS row_remove AFTER DELETE ON records "
             "BEGIN INSERT INTO row_log VALUES ('remove ' || OLD.collection || ' ' || OLD.id); END");
        // ABORT undoes only the refused statement and leaves the transaction open; rolling back
        // the rest is up to the writer. A delete has no NEW row, so its trigger tests OLD.
        for (const char* sql :
             {"CREATE TRIGGER IF NOT EXISTS refuse_put BEFORE INSERT ON records "
              "WHEN NEW.collection IN (SELECT collection FROM refused) BEGIN SELECT RAISE(ABORT, 'refused'); END",
              "CREATE TRIGGER IF NOT EXISTS refuse_update BEFORE UPDATE ON records "
              "WHEN NEW.collection IN (SELECT collection FROM refused) BEGIN SELECT RAISE(ABORT, 'refused'); END",
              "CREATE TRIGGER IF NOT EXISTS refuse_remove BEFORE DELETE ON records "
              "WHEN OLD.collection IN (SELECT collection FROM refused) BEGIN SELECT RAISE(ABORT, 'refused'); END"})
            exec(sql);
    }
    ~RowWatch() { sqlite3_close(m_db); }

    // What committed transactions wrote since the last take, in order:
    // "put <collection> <id>", "remove <collection> <id>". Readable while another
    // connection's transaction is open.
    QStringList seen() const
    {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT what FROM row_log ORDER BY rowid", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }
    // Clearing the log needs the write lock, so while another connection's write transaction is
    // open, use seen() instead.
    QStringList take()
    {
        const QStringList out = seen();
        exec("DELETE FROM row_log");
        return out;
    }
    // Refusals add up over several calls and last until allow() lifts them all.
    void refuse(const QString& collection)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO refused VALUES (?1)", -1, &stmt, nullptr);
        const QByteArray c = collection.toUtf8();
        sqlite3_bind_text(stmt, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    void allow() { exec("DELETE FROM refused"); }

private:
    // A failed ASSERT returns from exec() only, which must therefore be void; the caller carries
    // on with its next statement.
    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    sqlite3* m_db = nullptr;
};

// A private app folder with a real defaults file, a manual clock and an outbox
// that sends nothing (no token source): the queue and its rows alone.
class OutboxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Paths::setAppDataDirForTesting(dir.path());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        suppression = std::make_unique<SuppressionWindow>(clock);
    }
    // The outbox holds plain pointers to the defaults, clock and suppression window, so it goes
    // first, while they still exist.
    void TearDown() override
    {
        outbox.reset();
        rows.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    SyncOutbox::Dependencies deps()
    {
        SyncOutbox::Dependencies d;
        d.defaults = defaults.get();
        d.clock = &clock;
        d.suppression = suppression.get();
        return d;
    }
    // The new outbox is built before the assignment destroys the old one. To imitate a restart,
    // call outbox.reset() first, or two queues briefly exist over the same rows.
    SyncOutbox& makeOutbox()
    {
        outbox = std::make_unique<SyncOutbox>(deps());
        return *outbox;
    }

    QString file(const QString& name) const { return dir.filePath(name); }
    // A missing or unopenable file gives the same empty result as an empty one; check existence
    // separately.
    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QJsonArray readArray(const QString& name) const { return QJsonDocument::fromJson(read(name)).array(); }
    QStringList filesMatching(const QString& pattern) const
    {
        return QDir(dir.path()).entryList({pattern}, QDir::Files);
    }

    static QString signedOut() { return OutboxRows::collectionForUser(QString()); }
    static QString ofUser(const QString& userId) { return OutboxRows::collectionForUser(userId); }
    // The rows of a collection as they are on disk: id and bytes, in queue order.
    QList<std::pair<QString, QByteArray>> rawRows(const QString& collection) const
    {
        QList<std::pair<QString, QByteArray>> out;
        // The view does not own its bytes, so each row is copied before the callback returns.
        EXPECT_TRUE(defaults->readRows(collection, [&](const QString& id, QByteArrayView bytes) {
            out.append({id, bytes.toByteArray()});
        }));
        return out;
    }
    QStringList storedIds(const QString& collection) const
    {
        QStringList ids;
        for (const auto& [id, bytes] : rawRows(collection))
            ids << id;
        return ids;
    }
    // The operations stored in a collection, in queue order (every row must be readable).
    QList<SyncOutbox::Op> stored(const QString& collection) const
    {
        QList<SyncOutbox::Op> ops;
        for (const auto& [id, bytes] : rawRows(collection)) {
            const std::optional<SyncOutbox::Op> op = OutboxRows::decodeOp(bytes);
            // The id inside the bytes must equal the row's id, because saves address rows by the
            // operation's id.
            EXPECT_TRUE(op && op->id == id) << id.toStdString();
            if (op)
                ops.append(*op);
        }
        return ops;
    }
    // Bypasses the queue: an outbox already built does not gain these operations in memory.
    void store(const QString& collection, const QList<SyncOutbox::Op>& ops) const
    {
        for (const SyncOutbox::Op& op : ops)
            ASSERT_TRUE(defaults->putRow(collection, op.id, OutboxRows::encodeOp(op)));
    }
    // Created on first use, so earlier writes are not logged; a test may call it just to start the
    // log.
    RowWatch& watch()
    {
        if (!rows)
            rows = std::make_unique<RowWatch>(defaults->filePath());
        return *rows;
    }

    // Members are destroyed in reverse order, so the database closes before its folder is deleted.
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<SuppressionWindow> suppression;
    std::unique_ptr<SyncOutbox> outbox;
    std::unique_ptr<RowWatch> rows;
};
