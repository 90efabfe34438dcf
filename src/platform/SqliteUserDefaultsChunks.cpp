// Large data values in chunks: a new value rewrites only the chunks that differ
// from the value last read or written by this connection.
#include "platform/SqliteUserDefaults.h"

#include <QLoggingCategory>
#include <QUuid>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

bool SqliteUserDefaults::prepareChunks()
{
    // The reader counts on ORDER BY seq to notice a missing chunk. The upsert replaces a chunk in
    // place, and the trim deletes from a given seq to the end.
    return sqlite3_prepare_v3(m_db, "SELECT seq, bytes FROM chunks WHERE key = ?1 ORDER BY seq", -1,
                              SQLITE_PREPARE_PERSISTENT, &m_chunkSelect, nullptr)
               == SQLITE_OK
           && sqlite3_prepare_v3(m_db,
                                 "INSERT INTO chunks (key, seq, bytes) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT(key, seq) DO UPDATE SET bytes = excluded.bytes",
                                 -1, SQLITE_PREPARE_PERSISTENT, &m_chunkUpsert, nullptr)
                  == SQLITE_OK
           && sqlite3_prepare_v3(m_db, "DELETE FROM chunks WHERE key = ?1 AND seq >= ?2", -1, SQLITE_PREPARE_PERSISTENT,
                                 &m_chunkTrim, nullptr)
                  == SQLITE_OK;
}

std::optional<QByteArray> SqliteUserDefaults::readChunks(const QString& key, const QByteArray& generation,
                                                         int& rc) const
{
    // A cache hit never steps the statement, so the caller's code is set to a clean end
    // beforehand.
    rc = SQLITE_DONE;
    const auto cached = m_chunked.constFind(key);
    // Each write gives the value a new generation, so equal generations mean the cached bytes are
    // the stored ones and no chunk need be read.
    if (cached != m_chunked.cend() && cached->generation == generation)
        return cached->bytes;

    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(m_chunkSelect, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    QByteArray bytes;
    qint64 expected = 0;
    while ((rc = sqlite3_step(m_chunkSelect)) == SQLITE_ROW) {
        // With chunks 0, 1 and 3 stored, the third row has seq 3 where 2 is expected, so the value
        // ends after chunk 1.
        if (sqlite3_column_int64(m_chunkSelect, 0) != expected++) {
            // A gap: what follows would be glued to the wrong place.
            qCWarning(lcDefaults) << "chunk" << expected - 1 << "of" << key << "is missing; reading the value up to it";
            break;
        }
        bytes.append(static_cast<const char*>(sqlite3_column_blob(m_chunkSelect, 1)),
                     sqlite3_column_bytes(m_chunkSelect, 1));
    }
    // Leaving the loop at a gap keeps SQLITE_ROW in rc, which is not counted as a failed read.
    const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    sqlite3_reset(m_chunkSelect);
    sqlite3_clear_bindings(m_chunkSelect);
    if (failed) {
        logError("read", key);
        return std::nullopt;
    }
    // A value cut short at a gap is cached too. A later write compares against those bytes only,
    // so it writes every chunk beyond them again.
    m_chunked.insert(key, {generation, bytes});
    return bytes;
}

bool SqliteUserDefaults::writeChunked(const QString& key, const QByteArray& bytes)
{
    // What is stored now, when this connection knows it for sure: the generation
    // on disk must be the one it last read or wrote.
    catchUp();
    QByteArray previous;
    bool knowPrevious = false;
    if (const auto cached = m_chunked.constFind(key); cached != m_chunked.cend()) {
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(m_select, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        if (sqlite3_step(m_select) == SQLITE_ROW) {
            const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(m_select, 0));
            const QByteArray generation(static_cast<const char*>(sqlite3_column_blob(m_select, 1)),
                                        sqlite3_column_bytes(m_select, 1));
            // The cached bytes serve for comparison only if the row is still of the chunked kind
            // and carries the cached generation; otherwise every chunk is written.
            knowPrevious =
                kind && QByteArrayView(kind) == QByteArrayView(chunkedKind) && generation == cached->generation;
        }
        sqlite3_reset(m_select);
        sqlite3_clear_bindings(m_select);
        if (knowPrevious)
            previous = cached->bytes;
        // Dropped before anything is written, so that a failed write leaves no entry and the next
        // one writes all chunks.
        m_chunked.erase(cached);
    }

    beginGroup(); // the row and its chunks change together
    const QByteArray generation = QUuid::createUuid().toRfc4122();
    const QByteArray k = key.toUtf8();
    // Each chunk a write of its own, so that a spread group makes them a few at a time.
    bool ok = made([this, key, k, generation] {
        // This may run long after writeChunked has returned, so the key and generation are
        // captured by value: SQLITE_STATIC makes SQLite use their memory without a copy.
        sqlite3_bind_text(m_upsert, 1, k.constData(), int(k.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_upsert, 2, chunkedKind, -1, SQLITE_STATIC);
        sqlite3_bind_blob(m_upsert, 3, generation.constData(), int(generation.size()), SQLITE_STATIC);
        return step(m_upsert, key, "write");
    });

    // Rounds up: with a chunk size of 4, 9 bytes give (9 + 3) / 4 = 3 chunks. An empty value gives
    // 0, and the trim below then removes all its chunks.
    const qsizetype count = (bytes.size() + chunkSize - 1) / chunkSize;
    for (qsizetype seq = 0; ok && seq < count; ++seq) {
        const QByteArrayView chunk =
            QByteArrayView(bytes).sliced(seq * chunkSize, qMin(chunkSize, bytes.size() - seq * chunkSize));
        // The last chunk may be skipped only when the total size is unchanged. With a chunk size
        // of 4, going from 12 bytes to their first 10 leaves a last chunk that matches as a
        // prefix, yet the stored one has 4 bytes and must shrink to 2.
        if (knowPrevious && previous.size() >= seq * chunkSize + chunk.size()
            && QByteArrayView(previous).sliced(seq * chunkSize, chunk.size()) == chunk
            && (seq < count - 1 || previous.size() == bytes.size()))
            continue;
        ok = made([this, key, k, bytes, seq, size = chunk.size()] {
            sqlite3_bind_text(m_chunkUpsert, 1, k.constData(), int(k.size()), SQLITE_STATIC);
            sqlite3_bind_int64(m_chunkUpsert, 2, seq);
            sqlite3_bind_blob64(m_chunkUpsert, 3, bytes.constData() + seq * chunkSize, sqlite3_uint64(size),
                                SQLITE_STATIC);
            return step(m_chunkUpsert, key, "write");
        });
    }
    if (ok) {
        // Removes what a longer earlier value left behind: going from 5 chunks to 3 deletes seq 3
        // and 4.
        ok = made([this, key, count] {
            if (!removeChunks(key, count))
                return false;
            noteChanged(key);
            return true;
        });
    }
    // endGroup stands first so that it runs even when a write failed; the other way round the
    // group would stay open.
    ok = endGroup() && ok;
    // In a spread group the writes may still be waiting here. The generation check keeps this
    // entry from being matched with an older row.
    if (ok)
        m_chunked.insert(key, {generation, bytes});
    return ok;
}

bool SqliteUserDefaults::removeChunks(const QString& key, qsizetype fromSeq)
{
    // With no chunk left there is nothing the cached bytes could stand for.
    if (fromSeq == 0)
        m_chunked.remove(key);
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(m_chunkTrim, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    sqlite3_bind_int64(m_chunkTrim, 2, fromSeq);
    return step(m_chunkTrim, key, "write");
}
