#pragma once

#include "net/Cancellation.h"
#include "store/OutboxOp.h"
#include "store/OutboxQueuings.h"
#include "store/OutboxRows.h"
#include "store/OutboxSend.h"
#include "store/OutboxStatus.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct BackendContext;
class Clock;
class SuppressionWindow;
class SystemEvents;
class UserDefaults;

// The durable first-in first-out queue of local changes that must reach the
// backend, one HTTP request per operation. It survives restarts as rows of the
// defaults database, one collection per signed-in user ("sync-outbox:<user id>",
// or "sync-outbox" while signed out), so that a change and its operations can
// commit in one transaction. The drain sends one operation at a time, head first.
// Lives on the main thread.
class SyncOutbox : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    using Op = OutboxOp;
    using NewOp = OutboxNewOp;

    struct Dependencies
    {
        UserDefaults* defaults = nullptr; // the queue's rows, and the signed-in user's id ("pendro.auth.userId")
        Clock* clock = nullptr;
        SystemEvents* systemEvents = nullptr;     // optional: each activation starts a drain
        SuppressionWindow* suppression = nullptr; // optional: the change stream's quiet window
        // Base URL, network, session token and clock for sending. Without it the
        // queue only fills and is never sent (tests of the queue, signed-out tools).
        const BackendContext* backend = nullptr;
        // The session-expiry step, given the token that a 401 answered
        // (SyncService::handleUnauthorized); also settable later, see setOnUnauthorized.
        std::function<void(const QString& sentToken)> onUnauthorized;
        // Where the session token comes from when not from `backend` (tests that
        // run passes without a backend: every send then counts as offline).
        std::function<std::optional<QString>()> readToken;
    };

    static inline const QString offlineReason = QStringLiteral("Offline, will retry");
    static inline const QString serverErrorReason = QStringLiteral("Server error, retrying");
    static inline const QString rejectedMessage =
        QStringLiteral("The server rejected a change; it was undone locally.");
    static inline const QString skippedMessage =
        QStringLiteral("A change could not be sent for over a day and was skipped; check that the app is up to date.");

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

    // Told of every operation that the drain drops as rejected, so the store can undo it.
    void setOnOpDropped(std::function<void(const Op&)> callback) { m_onOpDropped = std::move(callback); }
    // The session-expiry step, given the token that a 401 answered (SyncService::handleUnauthorized).
    void setOnUnauthorized(std::function<void(const QString& sentToken)> callback)
    {
        m_onUnauthorized = std::move(callback);
    }

    // ---- status ----
    double parkedDelay() const { return m_parkedDelay; } // seconds before the retry after the next park
    const OutboxStatus& status() const { return m_status; }

    // ---- sending ----
    // Starts a drain when none runs and the queue is not empty; returns at once.
    void kick();
    // Returns when the running pass, or one it starts, has ended.
    QCoro::Task<> flushAndWait();
    // While paused nothing is sent; the queue keeps filling, and a 401 answer to a
    // send already in flight is not passed on as a session expiry. Resuming kicks.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    bool isDraining() const { return m_draining; }

Q_SIGNALS:
    void pendingCountChanged();
    // A drain pass has ended (used by `flushAndWait`).
    void drainPassEnded();
    // A save did not reach the disk (see lastSaveFailed).
    void saveFailed();

private:
    using SendOutcome = OutboxSend::Outcome;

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

    QCoro::Task<> runPass();
    // Until the commits that stored what was queued are flushed to the disk.
    QCoro::Task<> untilQueuedOnDisk();
    // Applies the answer to the operation that was sent; false ends the pass.
    bool applyOutcome(const Op& sent, const QString& token, const SendOutcome& outcome);
    bool applyServerError(const Op& sent);
    void applyRejection(const Op& sent, int status);
    void forgetDelivered(const QString& collection, const QString& opId);
    void resetHeadFailures();
    void park(const QString& reason);
    void endDrainPass();

    Dependencies m_deps;
    QList<Op> m_ops;
    int m_pendingCount = 0;    // as last told by pendingCountChanged
    OutboxQueuings m_queuings; // for the change marks
    OutboxStatus m_status{*m_deps.clock};
    std::function<void(const Op&)> m_onOpDropped;
    std::function<void(const QString&)> m_onUnauthorized;
    std::optional<QString> m_refusedToken; // the token a 401 answered in the last pass
    bool m_draining = false;
    bool m_paused = false;
    // Ended when the queue goes: a send waiting out a back-off must not wake to send
    // through a connection that is gone, nor the pass it ends go on in a queue that is.
    CancelToken m_closing = Cancellation::create();
    quint64 m_retryTimer = 0;
    double m_parkedDelay = 5.0;
    int m_batchDepth = 0;
    bool m_batchQueued = false;
    bool m_informAfterGroup = false; // the count and a drain wait for the open group's end

    OutboxRows m_rows;
    quint64 m_writes = 0;
    OutboxSend m_send;
};
