// Records as rows: one table for every collection, ordered by rowid, so a new
// record goes last and a changed one keeps its place. A change to a few records
// writes a few rows, whatever the size of the collection.
#include "platform/SqliteRecordRows.h"

#include "platform/SqliteDefaultsConnection.h"
#include "platform/SqliteRepair.h"
#include "platform/SqliteSpreadGroup.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSet>

#include <limits>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

namespace {

// SQLITE_STATIC makes SQLite keep the pointer, not a copy, so the bytes must outlive the stepping
// of the statement. Callers therefore hold them in a named QByteArray, not a temporary.
void bindText(sqlite3_stmt* stmt, int index, const QByteArray& text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_STATIC);
}

// Steps through every row of `stmt`, then resets it for its next use; SQLITE_DONE
// when the rows could all be read.
template <typename Row> int eachRow(sqlite3_stmt* stmt, Row row)
{
    // Holds the last step's code, since the reset comes before the return. While `row` runs the
    // statement is still in use, so a callback must not start a read that uses the same one.
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row();
    sqlite3_reset(stmt);
    // Drops the pointers to the caller's buffers, which soon go out of scope. Another attempt
    // therefore has to bind again.
    sqlite3_clear_bindings(stmt);
    return rc;
}

} // namespace

SqliteRecordRows::SqliteRecordRows(SqliteDefaultsConnection& connection, SqliteSpreadGroup& groups,
                                   const SqliteRepair& repair)
    : m_connection(connection), m_groups(groups), m_repair(repair)
{
}

bool SqliteRecordRows::prepare()
{
    // The methods below bind by these parameter numbers and read columns by this order. In the
    // recent select, a row that is both open and new enough comes from two of the searches, but IN
    // still gives it once. The upsert updates a row in place and so keeps its seq; INSERT OR
    // REPLACE would delete it and put it last. The move replaces a row that already has the same
    // id in the target collection.
    return m_connection.prepare("SELECT id, value, seq FROM records WHERE collection = ?1 ORDER BY seq", &m_rowSelect)
           // Three index searches: one condition with OR would walk the whole collection.
           && m_connection.prepare("SELECT id, value, seq FROM records WHERE seq IN ("
                                   "SELECT seq FROM records WHERE collection = ?1 AND stamp >= ?2 UNION ALL "
                                   "SELECT seq FROM records WHERE collection = ?1 AND stamp IS NULL UNION ALL "
                                   "SELECT seq FROM records WHERE collection = ?1 AND open = 1) ORDER BY seq",
                                   &m_recentRowSelect)
           && m_connection.prepare("SELECT stamp FROM records WHERE collection = ?1 AND stamp >= ?2 AND stamp < ?3",
                                   &m_stampSelect)
           && m_connection.prepare("SELECT count(*) FROM records WHERE collection = ?1", &m_rowCount)
           && m_connection.prepare("SELECT DISTINCT owner FROM records WHERE collection = ?1 AND owner IS NOT NULL",
                                   &m_ownerSelect)
           && m_connection.prepare("SELECT 1 FROM records WHERE collection = ?1 AND owner = ?2 LIMIT 1", &m_ownerExists)
           // SQLite takes the bare columns from the row that holds the maximum.
           && m_connection.prepare("SELECT id, value, seq, max(stamp) FROM records WHERE collection = ?1 "
                                   "AND owner IS NOT NULL AND stamp < ?2 GROUP BY owner ORDER BY seq",
                                   &m_latestOwnedSelect)
           && m_connection.prepare("INSERT INTO records (collection, id, value, stamp, open, owner) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                                   "ON CONFLICT(collection, id) DO UPDATE SET value = excluded.value, "
                                   "stamp = excluded.stamp, open = excluded.open, owner = excluded.owner",
                                   &m_rowUpsert)
           && m_connection.prepare("DELETE FROM records WHERE collection = ?1 AND id = ?2", &m_rowDelete)
           && m_connection.prepare("DELETE FROM records WHERE collection = ?1", &m_rowsDelete)
           && m_connection.prepare("DELETE FROM records WHERE collection = ?1 AND owner = ?2", &m_ownedDelete)
           && m_connection.prepare("UPDATE OR REPLACE records SET collection = ?3 WHERE collection = ?1 AND owner = ?2",
                                   &m_ownedMove);
}

bool SqliteRecordRows::readRows(const QString& collection, const RowVisitor& visit) const
{
    const QByteArray c = collection.toUtf8();
    // The binding is passed as a function because it is done anew for each attempt; `c` lives out
    // here so that it lasts through both.
    return readRowsWith(m_rowSelect, collection, visit, [&] { bindText(m_rowSelect, 1, c); });
}

bool SqliteRecordRows::readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const
{
    // Gives rows stamped at or after `since`, rows with no stamp and open rows, in seq order. With
    // `since` 100, a row stamped 100 is given, one stamped 99 only if it is open.
    const QByteArray c = collection.toUtf8();
    return readRowsWith(m_recentRowSelect, collection, visit, [&] {
        bindText(m_recentRowSelect, 1, c);
        sqlite3_bind_int64(m_recentRowSelect, 2, since);
    });
}

bool SqliteRecordRows::readLatestOwnedRows(const QString& collection, qint64 before, const RowVisitor& visit) const
{
    // Gives one row per owner, the one with the greatest stamp below `before`: of stamps 10, 20
    // and 30 with `before` 30, the row stamped 20. Rows without a stamp fail the comparison and
    // are left out, as are rows without an owner.
    const QByteArray c = collection.toUtf8();
    return readRowsWith(m_latestOwnedSelect, collection, visit, [&] {
        bindText(m_latestOwnedSelect, 1, c);
        sqlite3_bind_int64(m_latestOwnedSelect, 2, before);
    });
}

// A read that meets damage salvages the file and goes on in the salvaged one
// after the last row it gave (rows keep their seq there), so a reader sees every
// readable row once. `select` is the member: salvaging prepares it afresh.
bool SqliteRecordRows::readRowsWith(sqlite3_stmt* const& select, const QString& collection, const RowVisitor& visit,
                                    const std::function<void()>& bind) const
{
    m_groups.catchUp();
    // Starts below any ordinary seq, so the first attempt holds nothing back. If rows 3 and 7 were
    // given before the damage, it stands at 7 and the second attempt goes on with the next seq
    // above that.
    qint64 after = std::numeric_limits<qint64>::min();
    // One attempt on the file as it is and at most one after a salvage. The connection is tested
    // each time, since it may not be open after the first.
    for (int attempt = 0; m_connection.isOpen() && attempt < 2; ++attempt) {
        bind();
        const int rc = visitRows(select, collection, visit, after);
        if (rc == SQLITE_DONE)
            return true;
        if (!m_repair.salvagedAfterReadError(rc))
            return false;
    }
    return false;
}

bool SqliteRecordRows::readRowStamps(const QString& collection, qint64 from, qint64 to, const StampVisitor& visit) const
{
    m_groups.catchUp();
    // The span takes in `from` but not `to`, so adjoining spans share no row: a stamp of 100
    // belongs to 100–200, not to 0–100. Rows without a stamp are never given, and no order is
    // asked for.
    const QByteArray c = collection.toUtf8();
    for (int attempt = 0; m_connection.isOpen() && attempt < 2; ++attempt) {
        bindText(m_stampSelect, 1, c);
        sqlite3_bind_int64(m_stampSelect, 2, from);
        sqlite3_bind_int64(m_stampSelect, 3, to);
        const int rc = eachRow(m_stampSelect, [&] { visit(sqlite3_column_int64(m_stampSelect, 0)); });
        if (rc == SQLITE_DONE)
            return true;
        m_connection.logError("read stamps", collection);
        if (!m_repair.salvagedAfterReadError(rc))
            return false;
    }
    return false;
}

qsizetype SqliteRecordRows::rowCount(const QString& collection) const
{
    // The answer is 0 both for an empty collection and for one that could not be counted, so a
    // caller cannot take 0 as proof that there are no rows.
    m_groups.catchUp();
    const QByteArray c = collection.toUtf8();
    for (int attempt = 0; m_connection.isOpen() && attempt < 2; ++attempt) {
        bindText(m_rowCount, 1, c);
        const int rc = sqlite3_step(m_rowCount);
        // Read before the reset, which ends the row. A count gives exactly one row even when
        // nothing matches, so SQLITE_ROW is the success here, not SQLITE_DONE.
        const qsizetype count = rc == SQLITE_ROW ? sqlite3_column_int64(m_rowCount, 0) : 0;
        sqlite3_reset(m_rowCount);
        sqlite3_clear_bindings(m_rowCount);
        if (rc == SQLITE_ROW || !m_repair.salvagedAfterReadError(rc))
            return count;
    }
    return 0;
}

bool SqliteRecordRows::readRowOwners(const QString& collection, const OwnerVisitor& visit) const
{
    m_groups.catchUp();
    const QByteArray c = collection.toUtf8();
    for (int attempt = 0; m_connection.isOpen() && attempt < 2; ++attempt) {
        bindText(m_ownerSelect, 1, c);
        const int rc = eachRow(m_ownerSelect, [&] {
            // The text is asked for before its length: the first call may convert the value, and
            // the length then counts the bytes of that UTF-8 form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_ownerSelect, 0));
            visit(QString::fromUtf8(text, sqlite3_column_bytes(m_ownerSelect, 0)));
        });
        if (rc == SQLITE_DONE)
            return true;
        m_connection.logError("read owners", collection);
        if (!m_repair.salvagedAfterReadError(rc))
            return false;
    }
    return false;
}

// One index search per owner asked about, not a walk over every owner.
bool SqliteRecordRows::readOwnersAmong(const QString& collection, const QStringList& owners,
                                       const OwnerVisitor& visit) const
{
    m_groups.catchUp();
    const QByteArray c = collection.toUtf8();
    // Owners already answered, found or not, so a repeated name is neither searched nor visited
    // again: asked about A, B, A, the visitor gets A at most once. Visits follow the order of
    // `owners`.
    QSet<QString> seen;
    for (const QString& owner : owners) {
        if (seen.contains(owner))
            continue;
        const QByteArray o = owner.toUtf8();
        bool found = false;
        // Stays an error if the connection is not open and the loop never runs, so that case
        // returns false instead of passing for an absent owner.
        int rc = SQLITE_ERROR;
        for (int attempt = 0; m_connection.isOpen() && attempt < 2; ++attempt) {
            bindText(m_ownerExists, 1, c);
            bindText(m_ownerExists, 2, o);
            // Only sets a flag; the visit waits until the search has ended well, so a second
            // attempt cannot visit the owner twice. A false return can still come after earlier
            // owners were visited.
            rc = eachRow(m_ownerExists, [&] { found = true; });
            if (rc == SQLITE_DONE)
                break;
            m_connection.logError("read owners", collection);
            if (!m_repair.salvagedAfterReadError(rc))
                return false;
        }
        if (rc != SQLITE_DONE)
            return false;
        seen.insert(owner);
        if (found)
            visit(owner);
    }
    return true;
}

int SqliteRecordRows::visitRows(sqlite3_stmt* select, const QString& collection, const RowVisitor& visit,
                                qint64& after) const
{
    QString id;
    const int rc = eachRow(select, [&] {
        const qint64 seq = sqlite3_column_int64(select, 2);
        // Skips what an earlier attempt already gave. This holds only because the selects passed
        // here order by seq; in another order, rows with a lower seq would be dropped. A new
        // select must also keep id, value and seq as its first three columns.
        if (seq <= after)
            return;
        // Moved on before the visit, so `after` names the row as given whatever happens next.
        after = seq;
        const auto* idText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        id = QString::fromUtf8(idText, sqlite3_column_bytes(select, 0));
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(select, 1));
        // The view points into SQLite's own memory, which lasts only until the next step or the
        // reset. A visitor that keeps the value must copy it.
        visit(id, QByteArrayView(blob, sqlite3_column_bytes(select, 1)));
    });
    if (rc != SQLITE_DONE)
        m_connection.logError("read rows", collection);
    return rc;
}

bool SqliteRecordRows::putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp)
{
    if (!m_connection.writable(collection, "write row"))
        return false;
    // The change carries its own copy of the row's bytes, since `bytes` is only a view of the
    // caller's memory.
    return m_groups.made([this, collection, id, row = bytes.toByteArray(), stamp] {
        const QByteArray c = collection.toUtf8();
        const QByteArray i = id.toUtf8();
        bindText(m_rowUpsert, 1, c);
        bindText(m_rowUpsert, 2, i);
        sqlite3_bind_blob64(m_rowUpsert, 3, row.constData(), sqlite3_uint64(row.size()), SQLITE_STATIC);
        // A row without a stamp is stored as NULL: the recent read then always gives it, while the
        // reads by a span of stamps never do.
        if (stamp.at)
            sqlite3_bind_int64(m_rowUpsert, 4, *stamp.at);
        else
            sqlite3_bind_null(m_rowUpsert, 4);
        // An open row is given by the recent read however old its stamp is.
        sqlite3_bind_int(m_rowUpsert, 5, stamp.open ? 1 : 0);
        // Declared outside the branch below because the bound pointer must still be good when the
        // statement is stepped.
        const QByteArray owner = stamp.owner.toUtf8();
        // No owner is NULL, not empty text, because the owner reads tell owned rows by `owner IS
        // NOT NULL`. An empty string would count there as an owner of its own.
        if (stamp.owner.isEmpty())
            sqlite3_bind_null(m_rowUpsert, 6);
        else
            bindText(m_rowUpsert, 6, owner);
        return m_connection.step(m_rowUpsert, collection, "write row");
    });
}

bool SqliteRecordRows::removeRow(const QString& collection, const QString& id)
{
    if (!m_connection.writable(collection, "remove row"))
        return false;
    return removeBy(&SqliteRecordRows::m_rowDelete, collection, id, "remove row");
}

// A removal by the collection and one more text (an id, an owner). The statement is
// looked up when the removal is made: a salvage prepares them afresh.
bool SqliteRecordRows::removeBy(sqlite3_stmt* SqliteRecordRows::*statement, const QString& collection,
                                const QString& which, const char* what)
{
    // Captures which member holds the statement, not the handle in it, together with copies of
    // both texts.
    return m_groups.made([this, statement, collection, which, what] {
        const QByteArray c = collection.toUtf8();
        const QByteArray w = which.toUtf8();
        bindText(this->*statement, 1, c);
        bindText(this->*statement, 2, w);
        return m_connection.step(this->*statement, collection, what);
    });
}

bool SqliteRecordRows::removeRows(const QString& collection)
{
    if (!m_connection.writable(collection, "remove rows"))
        return false;
    // Takes the whole collection, whatever the rows' stamps, owners or open marks.
    return m_groups.made([this, collection] {
        const QByteArray c = collection.toUtf8();
        bindText(m_rowsDelete, 1, c);
        return m_connection.step(m_rowsDelete, collection, "remove rows");
    });
}

bool SqliteRecordRows::removeOwnedRows(const QString& collection, const QString& owner)
{
    if (!m_connection.writable(collection, "remove owned rows"))
        return false;
    // An empty `owner` matches no row that putRow wrote: those without an owner hold NULL, which
    // no `=` comparison matches.
    return removeBy(&SqliteRecordRows::m_ownedDelete, collection, owner, "remove owned rows");
}

std::optional<qsizetype> SqliteRecordRows::moveOwnedRows(const QString& collection, const QString& owner,
                                                         const QString& to)
{
    if (!m_connection.writable(collection, "move owned rows"))
        return std::nullopt;
    m_groups.catchUp(); // its count is wanted now
    // Stepped here directly, not handed over as a change like the other writes, because the result
    // must be known on return. Null means the move was not made; 0 means that it ran and no row
    // matched.
    const QByteArray c = collection.toUtf8();
    const QByteArray o = owner.toUtf8();
    const QByteArray t = to.toUtf8();
    bindText(m_ownedMove, 1, c);
    bindText(m_ownedMove, 2, o);
    bindText(m_ownedMove, 3, t);
    if (!m_connection.step(m_ownedMove, collection, "move owned rows"))
        return std::nullopt;
    // Belongs to the latest write on the connection, so nothing may be written between the step
    // and this call. Rows replaced in the target are not counted: three rows moved onto one with
    // the same id still give 3.
    return qsizetype(sqlite3_changes64(m_connection.db()));
}

// A read-only connection per call (the write-ahead log lets it read while this one
// writes): it may run on any thread, and never sees a group not yet committed.
UserDefaults::RowSpanReader SqliteRecordRows::spanReader() const
{
    if (!m_connection.isOpen())
        return {};
    // Captures only a copy of the path, neither this object nor its statements, which belong to
    // the other connection. Each call opens whatever file has that name at the time.
    return [path = m_connection.path()](const QString& collection, qint64 from, qint64 to, const RowVisitor& visit) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK) {
            qCWarning(lcDefaults) << "could not open a reader of" << collection << ":" << sqlite3_errmsg(db);
            // A failed open can still hand back a handle, which has to be closed too.
            sqlite3_close(db);
            return false;
        }
        // Waits up to two seconds for a lock held by another connection; without it a busy file
        // would fail the read at once.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        // Takes stamps from `from` up to but not including `to`, and gives the rows by seq, not by
        // stamp. If this fails, `rc` keeps the error and the code falls through to the warning and
        // the false return.
        int rc = sqlite3_prepare_v2(db,
                                    "SELECT id, value FROM records WHERE collection = ?1 AND stamp >= ?2 "
                                    "AND stamp < ?3 ORDER BY seq",
                                    -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray c = collection.toUtf8();
            bindText(stmt, 1, c);
            sqlite3_bind_int64(stmt, 2, from);
            sqlite3_bind_int64(stmt, 3, to);
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                const auto* value = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
                // The id is a copy, but the value is a view that ends with the next step.
                visit(QString::fromUtf8(id, sqlite3_column_bytes(stmt, 0)),
                      QByteArrayView(value, sqlite3_column_bytes(stmt, 1)));
            }
        }
        // Anything but SQLITE_DONE means the rows ended early, so the visitor may have had some of
        // them before the false return. The message is read while the connection is still open.
        if (rc != SQLITE_DONE)
            qCWarning(lcDefaults) << "could not read the rows of" << collection << ":" << sqlite3_errmsg(db);
        // Must come before the close: sqlite3_close refuses a connection that still has a
        // statement and would leave it open. Finalizing null, after a failed prepare, does
        // nothing.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rc == SQLITE_DONE;
    };
}
