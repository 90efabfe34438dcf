#pragma once

#include "platform/UserDefaults.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;
class SqliteFullCheck;
class SqliteLogSync;
struct IntegrityReport;

// UserDefaults in one SQLite file: table (key, kind, value), WAL, file mode 0600.
// One connection, used from the thread that created it. A commit does not wait
// for the disk: its log is flushed right after it on a thread of its own
// (`SqliteLogSync`), and `flushToDisk` waits for that. A spread group's writes are
// made a slice per turn after its end (SqliteUserDefaultsSpread.cpp).
// A large data value is kept as a run of 64 KiB chunks (table chunks; its row in
// defaults has the kind "chunked" and a generation mark), and a new value rewrites
// only the chunks that differ from the last one: saving a long collection whose
// end changed writes kilobytes, not megabytes.
// Opening checks only the small tables; reading every page is startFullCheck's
// work, off the caller's thread. A file found damaged (by either check, or by a
// read or write that SQLite reports as damage) is salvaged at once: a new file is
// made of every row that can still be read and takes its place, and the damaged
// file is kept beside it under another name, byte for byte. Until a salvage has
// finished, "<file>.check-failed" stays beside the file, so the next open checks
// it whole and salvages it then.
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
    void beginSpreadGroup() override;

    bool readRows(const QString& collection, const RowVisitor& visit) const override;
    bool readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const override;
    bool readRowStamps(const QString& collection, qint64 from, qint64 to, const StampVisitor& visit) const override;
    qsizetype rowCount(const QString& collection) const override;
    RowSpanReader spanReader() const override;
    bool readRowOwners(const QString& collection, const OwnerVisitor& visit) const override;
    bool readOwnersAmong(const QString& collection, const QStringList& owners,
                         const OwnerVisitor& visit) const override;
    bool readLatestOwnedRows(const QString& collection, qint64 before, const RowVisitor& visit) const override;
    bool putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp = {}) override;
    bool removeRow(const QString& collection, const QString& id) override;
    bool removeRows(const QString& collection) override;
    bool removeOwnedRows(const QString& collection, const QString& owner) override;
    std::optional<qsizetype> moveOwnedRows(const QString& collection, const QString& owner, const QString& to) override;
    void compact() override;
    bool flushToDisk() override;
    quint64 lastCommitMark() const override;
    bool isFlushed(quint64 commitMark) const override;
    // For tests: while held, commits are not flushed (flushToDisk waits).
    void holdFlushes(bool held);

    // Hands back the page cache that reading left behind (a launch reads far more
    // than the saves that follow touch); it fills again as pages are needed.
    void releaseCache();
    qint64 cacheBytes() const;

    // Where the last damaged database file was kept (empty when none was): the
    // user must be told, and the file is kept for recovery by hand.
    QString damagedFileKeptAt() const { return m_damagedCopy; }
    // What to tell the user about the last salvage (how much was recovered and
    // where the damaged file is), or about damage that could not be salvaged yet;
    // empty when there is nothing to tell.
    QString damageNotice() const { return m_damageNotice; }
    // Why the store could not be opened at all, for the user (empty when it is
    // open). The app must not start then: it would start as new over the user's data.
    QString openError() const { return m_openError; }

    // Checks every page of the file on a thread of its own (once per object);
    // fullCheckFinished comes back on this object's thread. A healthy file then
    // takes in its log, which is emptied.
    void startFullCheck();
    static QString checkFailedMarker(const QString& filePath);

    static constexpr qsizetype chunkSize = 64 * 1024;
    static constexpr qsizetype chunkedFrom = 4 * chunkSize; // smaller values stay whole

    // The key under which a salvaged file carries its report until it is opened.
    static constexpr char salvageReportKey[] = "pendro:salvaged";

Q_SIGNALS:
    // damaged: the file was salvaged (`damageNotice` says how it went).
    void fullCheckFinished(bool damaged);
    // Damage was found while the file was in use, and dealt with: the file was
    // salvaged (or, when that failed, marked for the next start); `damageNotice`
    // says which. What the app holds in memory is still its own.
    void damageFound();

private:
    // The kind of the defaults row of a value kept in chunks; its value column holds the generation.
    static constexpr char chunkedKind[] = "chunked";
    struct Chunked
    {
        QByteArray generation; // written with each new value; a mismatch means someone else wrote
        QByteArray bytes;
    };
    enum class OpenResult { Open, Damaged, Failed };
    OpenResult open(bool check = true);
    void close();
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    OpenResult checkIntegrity();
    void fullCheckDone(const IntegrityReport& report);
    static const QList<const char*>& tables();
    static const QList<const char*>& indexes();
    bool createSchema();
    bool prepareChunks();
    bool prepareRows();
    bool createFresh();
    bool looksEmpty() const;
    OpenResult salvage();
    bool salvageNow();
    void salvageWhenIdle();
    QString keepDamagedFiles();
    bool finishSalvage();
    void readSalvageReport();
    void truncateLog();
    void markDamaged(const QString& why);
    // After a read that failed: true when the failure was damage and the file
    // has been salvaged, so the read can be made again.
    bool salvagedAfterReadError(int code) const;
    void noteDamage(int code, const char* what);
    bool hasColumn(const char* table, const char* column) const;
    // Visits the rows after `after` (a seq), moving it along; SQLite's result code.
    int visitRows(sqlite3_stmt* select, const QString& collection, const RowVisitor& visit, qint64& after) const;
    bool readRowsWith(sqlite3_stmt* const& select, const QString& collection, const RowVisitor& visit,
                      const std::function<void()>& bind) const;
    bool writable(const QString& key, const char* what);
    std::optional<QByteArray> readChunks(const QString& key, const QByteArray& generation, int& rc) const;
    bool writeChunked(const QString& key, const QByteArray& bytes);
    bool removeBy(sqlite3_stmt* SqliteUserDefaults::*statement, const QString& collection, const QString& which,
                  const char* what);
    bool removeChunks(const QString& key, qsizetype fromSeq);

    // A spread group: while its own code runs (`Open`) its writes are kept; once it
    // has ended (`Writing`) they are made a slice per turn and then committed. Any
    // other use of the connection catches up first: a read inside the group sees its
    // writes, and anything after it comes after its commit.
    enum class Spread { None, Open, Writing };
    // Runs `write` now, or keeps it when an open spread group holds it (true). A
    // template, so that a write made now is never wrapped.
    template <typename Write> bool made(Write&& write)
    {
        if (m_spread == Spread::Open && !m_makingKept) {
            m_kept.append(std::forward<Write>(write));
            return true;
        }
        catchUp();
        return write();
    }
    void catchUp() const;
    void makeKept(qint64 forMs);
    void writeSlice();
    void finishSpread();
    bool commitGroup();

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
    sqlite3_stmt* m_ownerExists = nullptr;
    sqlite3_stmt* m_latestOwnedSelect = nullptr;
    sqlite3_stmt* m_rowCount = nullptr;
    sqlite3_stmt* m_ownedDelete = nullptr;
    sqlite3_stmt* m_ownedMove = nullptr;
    QString m_damagedCopy;
    QString m_damageNotice;
    QString m_openError;
    SqliteFullCheck* m_fullCheck = nullptr;
    std::unique_ptr<SqliteLogSync> m_logSync;
    quint64 m_flushedUpTo = 0; // the commit marks whose flush is over, as told on this thread
    int m_logPages = 0;        // the log's length after the last commit, in pages
    bool m_salvageDue = false; // damage seen inside a group: salvaged once it ends
    bool m_salvaging = false;
    bool m_salvageFailed = false;              // not tried again in this run
    int m_salvages = 0;                        // while running
    bool m_ready = false;                      // open and checked: damage seen from now on is salvaged
    mutable QHash<QString, Chunked> m_chunked; // as last read or written
    int m_groupDepth = 0;
    bool m_groupFailed = false;
    Spread m_spread = Spread::None;
    bool m_makingKept = false;
    QList<std::function<bool()>> m_kept; // the spread group's writes not made yet, from m_keptDone on
    qsizetype m_keptDone = 0;
    QTimer m_spreadTurns;
    QList<QString> m_pendingChanges;
};
