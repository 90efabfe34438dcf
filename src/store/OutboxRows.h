#pragma once

#include "store/OutboxOp.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class UserDefaults;

// The outbox's queues as rows of the defaults database, one per operation under
// its id: what a save writes (only what changed since the last save that
// committed), and what stands committed once the defaults group has ended.
class OutboxRows
{
public:
    // A row that could not be read: moved aside, never overwritten.
    struct KeptRow
    {
        QString collection;
        QString id;
        QByteArray bytes;
    };
    struct Loaded
    {
        QList<OutboxOp> ops;
        QList<KeptRow> unreadable;
        bool ok = true;
    };

    // Operations with their rows made already, on whichever thread made the
    // operations: saving them then only writes the bytes.
    struct Encoded
    {
        QList<OutboxOp> ops;
        QList<QByteArray> rows; // `encodeOp` of each operation, in order
        static Encoded of(QList<OutboxOp> ops);
    };

    explicit OutboxRows(UserDefaults& defaults) : m_defaults(defaults) {}

    // "sync-outbox" for an empty id (signed out), else "sync-outbox:<user id>".
    static QString collectionForUser(const QString& userId);
    // Where the rows of a queue that could not be read are kept, never overwritten.
    static QString unreadableCollection(const QString& collection);
    // One row: the operation as a JSON object, the body as Base64 of its exact bytes.
    static QByteArray encodeOp(const OutboxOp& op);
    static std::optional<OutboxOp> decodeOp(QByteArrayView json);

    Loaded read(const QString& collection) const;
    // Makes `collection` the current queue's; its operations as they now stand.
    QList<OutboxOp> open(const QString& collection);
    const QString& collection() const { return m_collection; }

    // What the next save owes besides the queue's own rows.
    void keepAside(QList<KeptRow> rows) { m_owed.unreadable += std::move(rows); }
    void empty(const QString& collection);
    void deleteAfterSave(const QString& legacyFile) { m_owed.legacyFiles.append(legacyFile); }
    void rewriteAll() { m_owed.wipe = true; }
    // The old file's operations are in the queue already, saved or not.
    bool importing(const QString& legacyFile) const;

    // Writes what differs from the last save of the current queue, in one defaults
    // group (which joins a group already open). False when the group could not
    // even end (no database): it is then for the caller to settle as failed.
    bool write(const QList<OutboxOp>& ops);
    // The outermost group has ended: none when nothing was written in it, else
    // whether every write of it reached the disk.
    std::optional<bool> settle(bool committed);
    bool inOpenGroup() const { return !m_pending.isEmpty(); }
    // Newly queued operations wait for their save's commit mark before they go out.
    void queuedNow() { m_queuedUnsaved = true; }
    // Rows made already for operations about to be queued from index `at` of the
    // queue: the next save writes them as they are, for those operations that are
    // still there and as they were made.
    void rowsReady(const Encoded& encoded, qsizetype at);
    quint64 queuedMark() const { return m_queuedMark; }
    bool lastSaveFailed() const { return m_lastSaveFailed; }

private:
    // Writes the current queue owes besides its own rows: done by the next save,
    // and owed again until a group that did them has committed.
    struct Owed
    {
        QList<KeptRow> unreadable; // moved aside before anything can overwrite them
        QStringList emptied;       // collections whose rows this queue took over
        QStringList legacyFiles;   // old files whose operations are in the queue: deleted once written
        bool wipe = false;         // every row goes first, then the queue is written whole
        bool isEmpty() const { return unreadable.isEmpty() && emptied.isEmpty() && legacyFiles.isEmpty() && !wipe; }
        void add(Owed other);
    };
    // The saves of one queue inside a defaults group that has not ended yet.
    struct Pending
    {
        QString collection;
        QList<OutboxOp> committed; // as the last committed save left it
        QList<OutboxOp> written;   // as written in the open group
        Owed owed;
        bool failed = false; // a write was refused
    };
    struct ReadyRows
    {
        qsizetype at; // the queue's index of the first
        Encoded encoded;
    };
    qsizetype pendingIndex(const QString& collection) const;

    UserDefaults& m_defaults;
    QString m_collection;
    QList<OutboxOp> m_saved; // the queue as the last committed save left it (shared with the queue until they differ)
    Owed m_owed;
    QList<Pending> m_pending; // by collection
    QList<ReadyRows> m_ready; // until the next save
    quint64 m_settles = 0;    // how many times open saves were settled
    bool m_lastSaveFailed = false;
    // Nothing goes out before it is on the disk: the server must never hold a change
    // that a power cut could take from this machine. The commit mark of the last
    // save that stored newly queued operations, and whether some wait for theirs.
    quint64 m_queuedMark = 0;
    bool m_queuedUnsaved = false;
};
