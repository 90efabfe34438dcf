// Records as rows: one table for every collection, ordered by rowid, so a new
// record goes last and a changed one keeps its place. A change to a few records
// writes a few rows, whatever the size of the collection.
#include "platform/SqliteUserDefaults.h"

#include <QLoggingCategory>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

namespace {


void bindText(sqlite3_stmt* stmt, int index, const QByteArray& text)
{
    // The text is not copied, so the caller must keep the byte array alive until the statement has
    // been stepped; hence the named locals below.
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_STATIC);
}

} // namespace

bool SqliteUserDefaults::prepareRows()
{
    // The table comes first, since the statements are compiled against it. UNIQUE (collection, id)
    // is what the upsert's ON CONFLICT needs, and as only value is updated there, seq stays:
    // putting a, b and then a again still reads a, b. The index on (collection, seq) yields that
    // order without a sort.
    return exec("CREATE TABLE IF NOT EXISTS records (seq INTEGER PRIMARY KEY, collection TEXT NOT NULL, "
                "id TEXT NOT NULL, value BLOB NOT NULL, UNIQUE (collection, id))")
        && exec("CREATE INDEX IF NOT EXISTS records_in_order ON records (collection, seq)")
        && sqlite3_prepare_v3(m_db, "SELECT id, value FROM records WHERE collection = ?1 ORDER BY seq", -1,
                              SQLITE_PREPARE_PERSISTENT, &m_rowSelect, nullptr) == SQLITE_OK
        && sqlite3_prepare_v3(m_db, "INSERT INTO records (collection, id, value) VALUES (?1, ?2, ?3) "
                                    "ON CONFLICT(collection, id) DO UPDATE SET value = excluded.value",
                              -1, SQLITE_PREPARE_PERSISTENT, &m_rowUpsert, nullptr) == SQLITE_OK
        && sqlite3_prepare_v3(m_db, "DELETE FROM records WHERE collection = ?1 AND id = ?2", -1,
                              SQLITE_PREPARE_PERSISTENT, &m_rowDelete, nullptr) == SQLITE_OK
        && sqlite3_prepare_v3(m_db, "DELETE FROM records WHERE collection = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                              &m_rowsDelete, nullptr) == SQLITE_OK;
}

bool SqliteUserDefaults::readRows(const QString& collection, const RowVisitor& visit) const
{
    // False means the store is closed or the read failed; an empty collection visits nothing and
    // returns true.
    if (!m_db)
        return false;
    const QByteArray c = collection.toUtf8();
    bindText(m_rowSelect, 1, c);
    int rc;
    QString id;
    while ((rc = sqlite3_step(m_rowSelect)) == SQLITE_ROW) {
        const auto* idText = reinterpret_cast<const char*>(sqlite3_column_text(m_rowSelect, 0));
        id = QString::fromUtf8(idText, sqlite3_column_bytes(m_rowSelect, 0));
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_rowSelect, 1));
        // The view points into SQLite's own memory and holds only until the next step, so a
        // visitor must copy what it keeps. It must not call readRows either, as both would step
        // the same statement.
        visit(id, QByteArrayView(blob, sqlite3_column_bytes(m_rowSelect, 1)));
    }
    sqlite3_reset(m_rowSelect);
    sqlite3_clear_bindings(m_rowSelect);
    // Rows read before the error have already been visited, so on false the caller may hold part
    // of the collection.
    if (rc != SQLITE_DONE) {
        logError("read rows", collection);
        return false;
    }
    return true;
}

bool SqliteUserDefaults::putRow(const QString& collection, const QString& id, QByteArrayView bytes)
{
    if (!writable(collection, "write row"))
        return false;
    const QByteArray c = collection.toUtf8();
    const QByteArray i = id.toUtf8();
    bindText(m_rowUpsert, 1, c);
    bindText(m_rowUpsert, 2, i);
    // The bytes are bound without a copy, which is enough because the statement is stepped before
    // this method returns.
    sqlite3_bind_blob64(m_rowUpsert, 3, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_STATIC);
    return step(m_rowUpsert, collection, "write row");
}

bool SqliteUserDefaults::removeRow(const QString& collection, const QString& id)
{
    if (!writable(collection, "remove row"))
        return false;
    const QByteArray c = collection.toUtf8();
    const QByteArray i = id.toUtf8();
    bindText(m_rowDelete, 1, c);
    bindText(m_rowDelete, 2, i);
    return step(m_rowDelete, collection, "remove row");
}

bool SqliteUserDefaults::removeRows(const QString& collection)
{
    if (!writable(collection, "remove rows"))
        return false;
    const QByteArray c = collection.toUtf8();
    bindText(m_rowsDelete, 1, c);
    // The statement is bound to the collection alone, so all its rows go in one step and other
    // collections in the table are untouched.
    return step(m_rowsDelete, collection, "remove rows");
}

void SqliteUserDefaults::compact()
{
    // SQLite refuses VACUUM inside a transaction, so nothing is done while a group is open.
    if (!m_db || m_groupDepth > 0)
        return;
    // Best effort: a file that stays larger than it needs is no fault.
    if (!exec("VACUUM"))
        qCWarning(lcDefaults) << "could not compact" << m_path;
}
