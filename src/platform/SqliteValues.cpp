// Values under keys; a large data value in chunks, of which a new value rewrites
// only those that differ from the value last read or written by this connection.
#include "platform/SqliteValues.h"

#include "platform/SqliteDefaultsConnection.h"
#include "platform/SqliteRepair.h"
#include "platform/SqliteSpreadGroup.h"

#include <QLoggingCategory>
#include <QUuid>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

namespace {

// These names are what the kind column holds and kindFromName reads back, so a changed spelling
// would make rows already stored unreadable.
const char* kindName(UserDefaults::Kind kind)
{
    switch (kind) {
    case UserDefaults::Kind::Data: return "data";
    case UserDefaults::Kind::String: return "string";
    case UserDefaults::Kind::Bool: return "bool";
    case UserDefaults::Kind::Integer: return "integer";
    case UserDefaults::Kind::Double: return "double";
    }
    return "data";
}

// Tries each listed kind against kindName, so a kind added to the enum must be added here too, or
// its rows read as unknown. "chunked" is not listed and gives nullopt, which is why value() tests
// for it first.
std::optional<UserDefaults::Kind> kindFromName(QByteArrayView name)
{
    using K = UserDefaults::Kind;
    for (K k : {K::Data, K::String, K::Bool, K::Integer, K::Double})
        if (name == kindName(k))
            return k;
    return std::nullopt;
}

} // namespace

SqliteValues::SqliteValues(SqliteDefaultsConnection& connection, SqliteSpreadGroup& groups, const SqliteRepair& repair)
    : m_connection(connection), m_groups(groups), m_repair(repair)
{
}

// The statements belong to one connection, so this has to succeed on each new one before a read or
// write. The chain stops at the first statement that fails.
bool SqliteValues::prepare()
{
    m_chunked.clear(); // what the last connection read or wrote
    return m_connection.prepare("SELECT kind, value FROM defaults WHERE key = ?1", &m_select)
           && m_connection.prepare("INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                                   &m_upsert)
           && m_connection.prepare("DELETE FROM defaults WHERE key = ?1", &m_delete)
           && m_connection.prepare("SELECT seq, bytes FROM chunks WHERE key = ?1 ORDER BY seq", &m_chunkSelect)
           && m_connection.prepare("INSERT INTO chunks (key, seq, bytes) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT(key, seq) DO UPDATE SET bytes = excluded.bytes",
                                   &m_chunkUpsert)
           && m_connection.prepare("DELETE FROM chunks WHERE key = ?1 AND seq >= ?2", &m_chunkTrim);
}

std::optional<UserDefaults::Value> SqliteValues::value(const QString& key) const
{
    // Writes that a spread group still holds are made first, or the read could return the value
    // they replace.
    m_groups.catchUp();
    const QByteArray k = key.toUtf8();
    // The second pass comes only after a read error for which m_repair reports a salvage.
    for (int attempt = 0; m_connection.isOpen() && attempt < 2; ++attempt) {
        sqlite3_reset(m_select);
        sqlite3_bind_text(m_select, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        std::optional<Value> result;
        int rc = sqlite3_step(m_select);
        if (rc == SQLITE_ROW) {
            const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(m_select, 0));
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(m_select, 1));
            const int size = sqlite3_column_bytes(m_select, 1);
            const QByteArrayView kindName = kind ? QByteArrayView(kind) : QByteArrayView();
            if (kindName == QByteArrayView(chunkedKind)) {
                // A copy of its own, because the column's memory is no longer valid after the
                // reset below.
                const QByteArray generation(blob, size);
                sqlite3_reset(m_select);
                int chunksRc = SQLITE_DONE;
                if (auto bytes = readChunks(key, generation, chunksRc))
                    result = Value{UserDefaults::Kind::Data, *bytes};
                else
                    rc = chunksRc;
            } else if (auto parsed = kindFromName(kindName)) {
                result = Value{*parsed, QByteArray(blob, size)};
            } else {
                qCWarning(lcDefaults) << "unknown value kind under" << key;
            }
        } else if (rc != SQLITE_DONE) {
            m_connection.logError("read", key);
        }
        sqlite3_reset(m_select);
        sqlite3_clear_bindings(m_select);
        // A found row and an absent key both return here, the latter as nullopt. An error code,
        // including one handed up by readChunks, gets one more try if a salvage was made.
        if (rc == SQLITE_ROW || rc == SQLITE_DONE || !m_repair.salvagedAfterReadError(rc))
            return result;
    }
    return std::nullopt;
}

bool SqliteValues::setValue(const QString& key, const Value& value)
{
    if (!m_connection.writable(key, "write"))
        return false;
    // Data of 262143 bytes stays in one row; from 262144 bytes (4 * 65536) it is chunked. Other
    // kinds stay whole at whatever size.
    if (value.kind == UserDefaults::Kind::Data && value.bytes.size() >= chunkedFrom)
        return writeChunked(key, value.bytes);
    // The lambda holds copies of key and value, since a spread group may run it after this call
    // has returned. The bindings point into those copies without copying them, so they must last
    // through the step.
    return m_groups.made([this, key, value] {
        m_groups.beginGroup(); // with the chunks of a large value it replaces, if any
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(m_upsert, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_upsert, 2, kindName(value.kind), -1, SQLITE_STATIC);
        sqlite3_bind_blob64(m_upsert, 3, value.bytes.constData(), sqlite3_uint64(value.bytes.size()), SQLITE_STATIC);
        bool ok = m_connection.step(m_upsert, key, "write") && removeChunks(key, 0);
        if (ok)
            m_connection.noteChanged(key);
        // endGroup stands first so that the group is closed even when a step failed; the other
        // order would skip it and leave the group open.
        ok = m_groups.endGroup() && ok;
        return ok;
    });
}

bool SqliteValues::remove(const QString& key)
{
    if (!m_connection.writable(key, "remove"))
        return false;
    return m_groups.made([this, key] {
        m_groups.beginGroup();
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(m_delete, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        bool ok = m_connection.step(m_delete, key, "remove") && removeChunks(key, 0);
        if (ok)
            m_connection.noteChanged(key);
        ok = m_groups.endGroup() && ok;
        return ok;
    });
}

// Joins the chunks in seq order, unless the cached copy carries the generation just read from the
// row; then no chunk is touched. On a read error it returns nullopt and leaves the SQLite code in
// rc for value() to act on.
std::optional<QByteArray> SqliteValues::readChunks(const QString& key, const QByteArray& generation, int& rc) const
{
    rc = SQLITE_DONE;
    const auto cached = m_chunked.constFind(key);
    if (cached != m_chunked.cend() && cached->generation == generation)
        return cached->bytes;

    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(m_chunkSelect, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    QByteArray bytes;
    qint64 expected = 0;
    while ((rc = sqlite3_step(m_chunkSelect)) == SQLITE_ROW) {
        if (sqlite3_column_int64(m_chunkSelect, 0) != expected++) {
            // A gap: what follows would be glued to the wrong place.
            qCWarning(lcDefaults) << "chunk" << expected - 1 << "of" << key << "is missing; reading the value up to it";
            break;
        }
        bytes.append(static_cast<const char*>(sqlite3_column_blob(m_chunkSelect, 1)),
                     sqlite3_column_bytes(m_chunkSelect, 1));
    }
    // A gap leaves rc at SQLITE_ROW and so is no failure: with chunks 0, 1 and 3 present, the
    // first 131072 bytes are returned and cached. The next writeChunked then finds nothing to
    // compare from chunk 2 on and writes those anew.
    const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    sqlite3_reset(m_chunkSelect);
    sqlite3_clear_bindings(m_chunkSelect);
    if (failed) {
        m_connection.logError("read", key);
        return std::nullopt;
    }
    m_chunked.insert(key, {generation, bytes});
    return bytes;
}

// Writes the row with a new generation, then the chunks that differ from the known previous bytes,
// then trims the surplus, all in one group. Without known previous bytes every chunk is written.
bool SqliteValues::writeChunked(const QString& key, const QByteArray& bytes)
{
    // What is stored now, when this connection knows it for sure: the generation
    // on disk must be the one it last read or wrote.
    m_groups.catchUp();
    QByteArray previous;
    bool knowPrevious = false;
    if (const auto cached = m_chunked.constFind(key); cached != m_chunked.cend()) {
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(m_select, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        if (sqlite3_step(m_select) == SQLITE_ROW) {
            const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(m_select, 0));
            const QByteArray generation(static_cast<const char*>(sqlite3_column_blob(m_select, 1)),
                                        sqlite3_column_bytes(m_select, 1));
            knowPrevious =
                kind && QByteArrayView(kind) == QByteArrayView(chunkedKind) && generation == cached->generation;
        }
        sqlite3_reset(m_select);
        sqlite3_clear_bindings(m_select);
        if (knowPrevious)
            previous = cached->bytes;
        // The entry goes before the first write and returns only after the group has ended well,
        // so a failed write leaves nothing cached. The next large write then compares with nothing
        // and writes all chunks.
        m_chunked.erase(cached);
    }

    m_groups.beginGroup(); // the row and its chunks change together
    // A fresh mark for each write, even of equal bytes, so that a copy cached by another
    // connection no longer matches and is read again.
    const QByteArray generation = QUuid::createUuid().toRfc4122();
    const QByteArray k = key.toUtf8();
    // Each chunk a write of its own, so that a spread group makes them a few at a time.
    bool ok = m_groups.made([this, key, k, generation] {
        sqlite3_bind_text(m_upsert, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_upsert, 2, chunkedKind, -1, SQLITE_STATIC);
        sqlite3_bind_blob(m_upsert, 3, generation.constData(), int(generation.size()), SQLITE_STATIC);
        return m_connection.step(m_upsert, key, "write");
    });

    // Rounded up: 300000 bytes give 5 chunks, the last of 37856 bytes.
    const qsizetype count = (bytes.size() + chunkSize - 1) / chunkSize;
    for (qsizetype seq = 0; ok && seq < count; ++seq) {
        const QByteArrayView chunk =
            QByteArrayView(bytes).sliced(seq * chunkSize, qMin(chunkSize, bytes.size() - seq * chunkSize));
        // A chunk is skipped only if the stored one is the same in content and length. The last
        // needs the size test: when 300000 bytes shrink to 290000, the new last chunk of 27856
        // bytes may equal the start of the old one, yet the stored row still has 37856 bytes and
        // must be replaced.
        if (knowPrevious && previous.size() >= seq * chunkSize + chunk.size()
            && QByteArrayView(previous).sliced(seq * chunkSize, chunk.size()) == chunk
            && (seq < count - 1 || previous.size() == bytes.size()))
            continue;
        // Holds bytes itself, not the chunk view, which would dangle if the write ran later.
        // QByteArray shares its data, so this does not copy the whole value for each chunk.
        ok = m_groups.made([this, key, k, bytes, seq, size = chunk.size()] {
            sqlite3_bind_text(m_chunkUpsert, 1, k.constData(), int(k.size()), SQLITE_STATIC);
            sqlite3_bind_int64(m_chunkUpsert, 2, seq);
            sqlite3_bind_blob64(m_chunkUpsert, 3, bytes.constData() + seq * chunkSize, sqlite3_uint64(size),
                                SQLITE_STATIC);
            return m_connection.step(m_chunkUpsert, key, "write");
        });
    }
    if (ok) {
        // Goes last: a value shrinking from 6 chunks to 5 drops seq 5 here, and the change is
        // noted only once this has succeeded.
        ok = m_groups.made([this, key, count] {
            if (!removeChunks(key, count))
                return false;
            m_connection.noteChanged(key);
            return true;
        });
    }
    ok = m_groups.endGroup() && ok;
    if (ok)
        m_chunked.insert(key, {generation, bytes});
    return ok;
}

// Deletes the chunks from fromSeq on. With 0 the whole value goes, and its cached copy with it; a
// trim of the tail leaves the cache to writeChunked.
bool SqliteValues::removeChunks(const QString& key, qsizetype fromSeq)
{
    if (fromSeq == 0)
        m_chunked.remove(key);
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(m_chunkTrim, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_chunkTrim, 2, fromSeq);
    return m_connection.step(m_chunkTrim, key, "write");
}
