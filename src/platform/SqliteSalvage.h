#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What can still be read of a damaged defaults database, read the way SQLite's own
// recovery reads it: page by page from the file and its write-ahead log, never
// through the b-tree code that stops at the first bad page. Every table page that
// still parses gives its rows, one by one; a row that does not parse is skipped, a
// page that does not parse is skipped, and a page cut off from its table by a
// damaged parent is still found (by the shape of its rows) and read.
// The damaged files are only read, never written.
namespace SqliteSalvage {

struct Value
{
    QByteArray key, kind, bytes;
};

struct Chunk
{
    QByteArray key;
    qint64 seq = 0;
    QByteArray bytes;
};

struct Record
{
    qint64 seq = 0;
    QByteArray collection, id, bytes;
    std::optional<qint64> stamp;
    qint64 open = 0;
    std::optional<QByteArray> owner;
};

// How many rows a table had, as far as the file tells: its own rows that were
// read, or more when one of its whole indexes (intact) names more rows.
struct Count
{
    qsizetype read = 0;
    qsizetype total = 0;
    bool totalKnown = true; // false: rows were lost and no intact index tells how many
};

struct Rows
{
    QList<Value> values;
    QList<Chunk> chunks;
    QList<Record> records; // in stored order
    Count valueCount, recordCount;
    bool readable = false; // false when no page of the file could be read at all
};

// Reads every readable row of the database at `path` (and of "<path>-wal").
Rows read(const QString& path);

// Writes `rows` into a new database file at `target` (replaced if present), made
// with `schema`, and syncs it to disk. `extra` is one more value to store with
// them. False (logged) when it could not be written whole.
bool write(const Rows& rows, const QString& target, const QList<const char*>& schema, const Value& extra);

} // namespace SqliteSalvage
