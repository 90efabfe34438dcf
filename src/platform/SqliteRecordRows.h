/*
 * Declares the access to records kept as rows of one SQLite table, through prepared statements
 * that start out null. Reads are const and hand what they find to a visitor instead of returning a
 * list; writes name a row, a collection or an owner. The connection, the spread group and the
 * repair are held by reference, so all three must outlive this object.
 */
#pragma once

#include "platform/UserDefaults.h"

#include <functional>

struct sqlite3_stmt;
class SqliteDefaultsConnection;
class SqliteRepair;
class SqliteSpreadGroup;

// Records as rows of the table records, one per record id of a collection, read
// back in the order they were first written, by their stamp or by their owner.
class SqliteRecordRows
{
public:
    using RowVisitor = UserDefaults::RowVisitor;
    using StampVisitor = UserDefaults::StampVisitor;
    using OwnerVisitor = UserDefaults::OwnerVisitor;

    SqliteRecordRows(SqliteDefaultsConnection& connection, SqliteSpreadGroup& groups, const SqliteRepair& repair);
    // Two copies would hold the same statement pointers.
    SqliteRecordRows(const SqliteRecordRows&) = delete;
    SqliteRecordRows& operator=(const SqliteRecordRows&) = delete;

    bool prepare();

    bool readRows(const QString& collection, const RowVisitor& visit) const;
    bool readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const;
    bool readRowStamps(const QString& collection, qint64 from, qint64 to, const StampVisitor& visit) const;
    qsizetype rowCount(const QString& collection) const;
    UserDefaults::RowSpanReader spanReader() const;
    bool readRowOwners(const QString& collection, const OwnerVisitor& visit) const;
    bool readOwnersAmong(const QString& collection, const QStringList& owners, const OwnerVisitor& visit) const;
    bool readLatestOwnedRows(const QString& collection, qint64 before, const RowVisitor& visit) const;
    bool putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp);
    bool removeRow(const QString& collection, const QString& id);
    bool removeRows(const QString& collection);
    bool removeOwnedRows(const QString& collection, const QString& owner);
    // The optional keeps a move without a count apart from one that moved 0 rows.
    std::optional<qsizetype> moveOwnedRows(const QString& collection, const QString& owner, const QString& to);

private:
    // Visits the rows after `after` (a seq), moving it along; SQLite's result code.
    int visitRows(sqlite3_stmt* select, const QString& collection, const RowVisitor& visit, qint64& after) const;
    // The statement comes as a reference to a pointer, so a change of that pointer during the call
    // is seen here. A salvage replaces the connection under a read, and a pointer copied
    // beforehand would belong to the closed one.
    bool readRowsWith(sqlite3_stmt* const& select, const QString& collection, const RowVisitor& visit,
                      const std::function<void()>& bind) const;
    bool removeBy(sqlite3_stmt* SqliteRecordRows::*statement, const QString& collection, const QString& which,
                  const char* what);

    SqliteDefaultsConnection& m_connection;
    SqliteSpreadGroup& m_groups;
    // Held const, which still allows salvagedAfterReadError, the call meant for reads that failed.
    const SqliteRepair& m_repair;
    sqlite3_stmt* m_rowSelect = nullptr;
    sqlite3_stmt* m_recentRowSelect = nullptr;
    sqlite3_stmt* m_stampSelect = nullptr;
    sqlite3_stmt* m_rowUpsert = nullptr;
    sqlite3_stmt* m_rowDelete = nullptr;
    sqlite3_stmt* m_rowsDelete = nullptr;
    sqlite3_stmt* m_ownerSelect = nullptr;
    sqlite3_stmt* m_ownerExists = nullptr;
    sqlite3_stmt* m_latestOwnedSelect = nullptr;
    sqlite3_stmt* m_rowCount = nullptr;
    sqlite3_stmt* m_ownedDelete = nullptr;
    sqlite3_stmt* m_ownedMove = nullptr;
};
