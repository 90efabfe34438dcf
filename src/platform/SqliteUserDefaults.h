#pragma once

#include "platform/SqliteDefaultsConnection.h"
#include "platform/SqliteRecordRows.h"
#include "platform/SqliteRepair.h"
#include "platform/SqliteSpreadGroup.h"
#include "platform/SqliteValues.h"
#include "platform/UserDefaults.h"

// UserDefaults in one SQLite file (WAL, file mode 0600), put together from the
// parts that each own one side of it: the connection with its groups and log
// flushes (`SqliteDefaultsConnection`), the spread groups (`SqliteSpreadGroup`),
// values under keys with large ones in chunks (`SqliteValues`), records as rows
// (`SqliteRecordRows`), and the integrity checks and salvage (`SqliteRepair`).
// Opening checks only the small tables; reading every page is startFullCheck's
// work, off the caller's thread. One connection, used from the thread that
// created it.
class SqliteUserDefaults final : public UserDefaults
{
    Q_OBJECT
public:
    explicit SqliteUserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~SqliteUserDefaults() override;

    bool isOpen() const { return m_connection.isOpen(); }
    QString filePath() const { return m_connection.path(); }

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
    void holdFlushes(bool held) { m_connection.holdFlushes(held); }

    // Hands back the page cache that reading left behind (a launch reads far more
    // than the saves that follow touch); it fills again as pages are needed.
    void releaseCache() { m_connection.releaseCache(); }
    qint64 cacheBytes() const { return m_connection.cacheBytes(); }

    // Where the last damaged database file was kept (empty when none was): the
    // user must be told, and the file is kept for recovery by hand.
    QString damagedFileKeptAt() const { return m_repair.damagedFileKeptAt(); }
    // What to tell the user about the last salvage (how much was recovered and
    // where the damaged file is), or about damage that could not be salvaged yet;
    // empty when there is nothing to tell.
    QString damageNotice() const { return m_repair.damageNotice(); }
    // Why the store could not be opened at all, for the user (empty when it is
    // open). The app must not start then: it would start as new over the user's data.
    QString openError() const { return m_repair.openError(); }

    // Checks every page of the file on a thread of its own (once per object);
    // fullCheckFinished comes back on this object's thread. A healthy file then
    // takes in its log, which is emptied.
    void startFullCheck() { m_repair.startFullCheck(); }
    static QString checkFailedMarker(const QString& filePath) { return SqliteRepair::checkFailedMarker(filePath); }

    static constexpr qsizetype chunkSize = SqliteValues::chunkSize;
    static constexpr qsizetype chunkedFrom = SqliteValues::chunkedFrom;

Q_SIGNALS:
    // damaged: the file was salvaged (`damageNotice` says how it went).
    void fullCheckFinished(bool damaged);
    // Damage was found while the file was in use, and dealt with: the file was
    // salvaged (or, when that failed, marked for the next start); `damageNotice`
    // says which. What the app holds in memory is still its own.
    void damageFound();

private:
    SqliteDefaultsConnection m_connection;
    SqliteSpreadGroup m_groups;
    SqliteRepair m_repair;
    SqliteValues m_values;
    SqliteRecordRows m_rows;
};
