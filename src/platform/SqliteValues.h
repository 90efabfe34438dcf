#pragma once

#include "platform/UserDefaults.h"

#include <QHash>

#include <optional>

struct sqlite3_stmt;
class SqliteDefaultsConnection;
class SqliteRepair;
class SqliteSpreadGroup;

// Values under keys (table defaults: key, kind, value). A large data value is kept
// as a run of 64 KiB chunks (table chunks; its row in defaults has the kind
// "chunked" and a generation mark), and a new value rewrites only the chunks that
// differ from the last one: saving a long collection whose end changed writes
// kilobytes, not megabytes.
class SqliteValues
{
public:
    using Value = UserDefaults::Value;

    SqliteValues(SqliteDefaultsConnection& connection, SqliteSpreadGroup& groups, const SqliteRepair& repair);
    SqliteValues(const SqliteValues&) = delete;
    SqliteValues& operator=(const SqliteValues&) = delete;

    // For a connection just opened, which may be to another file (a salvaged one).
    bool prepare();

    std::optional<Value> value(const QString& key) const;
    bool setValue(const QString& key, const Value& value);
    bool remove(const QString& key);

    static constexpr qsizetype chunkSize = 64 * 1024;
    static constexpr qsizetype chunkedFrom = 4 * chunkSize; // smaller values stay whole

private:
    // The kind of the defaults row of a value kept in chunks; its value column holds the generation.
    static constexpr char chunkedKind[] = "chunked";
    struct Chunked
    {
        QByteArray generation; // written with each new value; a mismatch means someone else wrote
        QByteArray bytes;
    };
    std::optional<QByteArray> readChunks(const QString& key, const QByteArray& generation, int& rc) const;
    bool writeChunked(const QString& key, const QByteArray& bytes);
    bool removeChunks(const QString& key, qsizetype fromSeq);

    SqliteDefaultsConnection& m_connection;
    SqliteSpreadGroup& m_groups;
    const SqliteRepair& m_repair;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_chunkSelect = nullptr;
    sqlite3_stmt* m_chunkUpsert = nullptr;
    sqlite3_stmt* m_chunkTrim = nullptr;
    mutable QHash<QString, Chunked> m_chunked; // as last read or written
};
