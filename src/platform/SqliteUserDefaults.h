#pragma once

#include "platform/UserDefaults.h"

#include <QHash>
#include <QSet>

struct sqlite3;
struct sqlite3_stmt;
class SqliteFullCheck;
struct IntegrityReport;

// UserDefaults in one SQLite file: table (key, kind, value), WAL, synchronous=FULL,
// file mode 0600. One connection, used from the thread that created it.
// A large data value is kept as a run of 64 KiB chunks (table chunks; its row in
// defaults has the kind "chunked" and a generation mark), and a new value rewrites
// only the chunks that differ from the last one: saving a long collection whose
// end changed writes kilobytes, not megabytes.
// Opening checks only the small tables; reading every page is startFullCheck's
// work, off the caller's thread. Damage it finds leaves "<file>.check-failed"
// beside the file, and the next open checks the whole file before using it.
class SqliteUserDefaults final : public UserDefaults
{
    Q_OBJECT
public:
    explicit SqliteUserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~SqliteUserDefaults() override;

    bool isOpen() const { return m_db != nullptr; }
    QString filePath() const { return m_path; }

    std::optional<Value> value(const QString& key) const override;
    bool setValue(const QString& key, const Value& value) override;
    bool remove(const QString& key) override;
    void beginGroup() override;
    bool endGroup() override;

    bool readRows(const QString& collection, const RowVisitor& visit) const override;
    bool readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const override;
    bool readRowStamps(const QString& collection, qint64 from, qint64 to, const StampVisitor& visit) const override;
    qsizetype rowCount(const QString& collection) const override;
    bool readRowOwners(const QString& collection, const OwnerVisitor& visit) const override;
    bool putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp = {}) override;
    bool removeRow(const QString& collection, const QString& id) override;
    bool removeRows(const QString& collection) override;
    bool removeOwnedRows(const QString& collection, const QString& owner) override;
    void compact() override;

    // Hands back the page cache that reading left behind (a launch reads far more
    // than the saves that follow touch); it fills again as pages are needed.
    void releaseCache();
    qint64 cacheBytes() const;

    // Where a damaged database file found at start was moved (empty when none was):
    // the user must be told, and the file is kept for recovery by hand.
    QString damagedFileKeptAt() const { return m_damagedCopy; }

    // Checks every page of the file on a thread of its own (once per object);
    // fullCheckFinished comes back on this object's thread.
    void startFullCheck();
    static QString checkFailedMarker(const QString& filePath);

    static constexpr qsizetype chunkSize = 64 * 1024;
    static constexpr qsizetype chunkedFrom = 4 * chunkSize; // smaller values stay whole

Q_SIGNALS:
    // damaged: the file is marked, and set aside when it is next opened.
    void fullCheckFinished(bool damaged);

private:
    // The kind of the defaults row of a value kept in chunks; its value column holds the generation.
    static constexpr char chunkedKind[] = "chunked";
    struct Chunked
    {
        QByteArray generation; // written with each new value; a mismatch means someone else wrote
        QByteArray bytes;
    };
    enum class OpenResult { Open, Damaged, Failed };
    OpenResult open();
    void close();
    OpenResult checkIntegrity();
    bool moveDamagedAside();
    void fullCheckDone(const IntegrityReport& report);
    bool prepareChunks();
    bool prepareRows();
    bool hasColumn(const char* table, const char* column) const;
    bool visitRows(sqlite3_stmt* select, const QString& collection, const RowVisitor& visit) const;
    bool writable(const QString& key, const char* what);
    std::optional<QByteArray> readChunks(const QString& key, const QByteArray& generation) const;
    bool writeChunked(const QString& key, const QByteArray& bytes);
    bool removeChunks(const QString& key, qsizetype fromSeq);

    bool exec(const char* sql);
    bool step(sqlite3_stmt* stmt, const QString& key, const char* what);
    void noteChanged(const QString& key);
    void logError(const char* what, const QString& key) const;

    QString m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_chunkSelect = nullptr;
    sqlite3_stmt* m_chunkUpsert = nullptr;
    sqlite3_stmt* m_chunkTrim = nullptr;
    sqlite3_stmt* m_rowSelect = nullptr;
    sqlite3_stmt* m_recentRowSelect = nullptr;
    sqlite3_stmt* m_stampSelect = nullptr;
    sqlite3_stmt* m_rowUpsert = nullptr;
    sqlite3_stmt* m_rowDelete = nullptr;
    sqlite3_stmt* m_rowsDelete = nullptr;
    sqlite3_stmt* m_ownerSelect = nullptr;
    sqlite3_stmt* m_rowCount = nullptr;
    sqlite3_stmt* m_ownedDelete = nullptr;
    QString m_damagedCopy;
    SqliteFullCheck* m_fullCheck = nullptr;
    mutable QHash<QString, Chunked> m_chunked; // as last read or written
    int m_groupDepth = 0;
    bool m_groupFailed = false;
    QList<QString> m_pendingChanges;
};
