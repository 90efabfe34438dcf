#pragma once

#include "store/OutboxDrain.h"
#include "store/OutboxOp.h"
#include "store/OutboxQueuings.h"
#include "store/OutboxRows.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

// The durable first-in first-out queue of local changes that must reach the
// backend, one HTTP request per operation. It survives restarts as rows of the
// defaults database, one collection per signed-in user ("sync-outbox:<user id>",
// or "sync-outbox" while signed out), so that a change and its operations can
// commit in one transaction. Its drain sends them one at a time, head first.
// Lives on the main thread.
class SyncOutbox : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    using Op = OutboxOp;
    using NewOp = OutboxNewOp;

    // The queue's and its drain's: the drain's list, whose `defaults` also hold the
    // queue's rows and the signed-in user's id ("pendro.auth.userId").
    using Dependencies = OutboxDrain::Dependencies;

    explicit SyncOutbox(const Dependencies& deps, QObject* parent = nullptr);
    ~SyncOutbox() override;

    // ---- the queue ----
    const QList<Op>& ops() const { return m_ops; }
    // Always the queue's; `pendingCountChanged` follows once what was queued is saved.
    int pendingCount() const { return int(m_ops.size()); }
    QSet<QString> pendingEntityIds() const;

    // Taken when a pull's request goes out: the records queued then and those
    // queued after, whether still queued or sent already by the time the answer
    // comes. The answer may predate both, so it must not overrule them. While a
    // mark lives the queue remembers, per record, when it was last queued.
    class ChangeMark
    {
    public:
        ChangeMark() = default; // no outbox: nothing to spare
        ChangeMark(ChangeMark&& other) noexcept;
        ChangeMark& operator=(ChangeMark&&) = delete;
        ~ChangeMark();
        QSet<QString> entityIds() const;

    private:
        friend class SyncOutbox;
        QPointer<SyncOutbox> m_outbox;
        QSet<QString> m_queued;
        quint64 m_count = 0;
    };
    ChangeMark markChanges();
    // The defaults collection that holds the current queue, one row per operation.
    QString collection() const { return m_rows.collection(); }
    // How many times the queue has been saved (diagnostics; a batch saves once).
    quint64 writes() const { return m_writes; }
    // The last save did not reach the disk (its group rolled back, or a write was
    // refused). The queue stays whole in memory; the next save writes what is missing.
    bool lastSaveFailed() const { return m_rows.lastSaveFailed(); }

    // Queues one operation at the tail, saves and starts a drain.
    void enqueue(const QString& method, const QString& path, const std::optional<QJsonObject>& body,
                 const QString& entityId);
    // Queues many in their order with one save and one drain start: the same queue
    // as that many `enqueue` calls.
    void enqueue(const QList<NewOp>& ops);
    // Queues a ready-made operation (e.g. a deletion without a body).
    void append(const Op& op);
    // Queues ready-made operations in their order with one save and one drain start.
    void append(const QList<Op>& ops);
    // The same with their rows made already (e.g. on a worker): the save only writes them.
    void append(const OutboxRows::Encoded& encoded);

    // While one lives, what is queued is saved and the drain started once, when the
    // outermost ends: the operations of one local change cost one save. Inside an
    // open defaults group (the store's), that save commits with the group.
    class Batch
    {
    public:
        explicit Batch(SyncOutbox& outbox) : m_outbox(outbox) { ++m_outbox.m_batchDepth; }
        ~Batch() { m_outbox.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SyncOutbox& m_outbox;
    };
    Op makeOp(const QString& method, const QString& path, std::optional<QByteArray> body,
              const QString& entityId) const;
    // The same queued at `createdAt` (ISO 8601, UTC, milliseconds): may run on any thread.
    static Op makeOp(const QString& method, const QString& path, std::optional<QByteArray> body,
                     const QString& entityId, const QString& createdAt);

    // Follows the user id now stored: switches to that user's queue, and at sign-in
    // moves the operations made while signed out to the end of it, in one group.
    void rebindToCurrentUser();
    // Empties the queue and removes its rows (after the account was deleted).
    void clear();
    // Writes what changed since the last save that committed, in one defaults group
    // (which joins a group already open).
    void save();

    // What sends the queue.
    OutboxDrain& drain() { return m_drain; }
    const OutboxDrain& drain() const { return m_drain; }

Q_SIGNALS:
    void pendingCountChanged();
    // A save did not reach the disk (see lastSaveFailed).
    void saveFailed();

private:
    void queued();
    void endBatch();
    void informSaved();
    QString storedUserId() const;
    void open(const QString& userId);
    void takeSignedOutOperations();
    void importLegacyFile(const QString& path, qsizetype at);
    void insertNew(const QList<Op>& ops, qsizetype at);
    void write();
    void settle(bool committed);
    void setOps(QList<Op> ops);
    void updatePendingCount();

    Dependencies m_deps;
    QList<Op> m_ops;
    int m_pendingCount = 0;    // as last told by pendingCountChanged
    OutboxQueuings m_queuings; // for the change marks
    int m_batchDepth = 0;
    bool m_batchQueued = false;
    bool m_informAfterGroup = false; // the count and a drain wait for the open group's end

    OutboxRows m_rows;
    quint64 m_writes = 0;
    OutboxDrain m_drain; // last: it goes first, while the queue it sends is still whole
};
