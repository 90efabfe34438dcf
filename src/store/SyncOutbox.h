#pragma once

#include "net/Cancellation.h"
#include "platform/JsonFields.h"

#include <QByteArray>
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
#include <QCoro/QCoroTask>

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
    Q_PROPERTY(QString parkedReason READ parkedReasonText NOTIFY parkedReasonChanged)
    Q_PROPERTY(QString lastRejection READ lastRejectionText NOTIFY lastRejectionChanged)

public:
    // One queued request.
    struct Op
    {
        QString id;                    // identifies the operation inside the queue
        QString method;                // "POST", "PATCH" or "DELETE"
        QString path;                  // appended to the backend base URL
        std::optional<QByteArray> body; // the exact bytes to send; none for DELETE
        QString entityId;              // the record the request creates, changes or deletes
        QString createdAt;             // when it was queued (ISO 8601, UTC, milliseconds)
        qint64 serverFailures = 0;     // server errors in the current run of failures
        std::optional<QDateTime> serverFailingSince; // first server error of that run
        bool droppedTag = false;       // "tagId" was set to null after a 400 answer

        // The stored row's keys, in order; rows of early builds may lack the last ones.
        template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
        {
            visit("id", r.id);
            visit("method", r.method);
            visit("path", r.path);
            visit("body", r.body);
            visit("entityId", r.entityId);
            visit("createdAt", r.createdAt);
            visit("serverFailures", JsonFields::defaulted(r.serverFailures));
            visit("serverFailingSince", r.serverFailingSince);
            visit("droppedTag", JsonFields::defaulted(r.droppedTag));
        }

        friend bool operator==(const Op&, const Op&) = default;
    };

    // An operation to queue: what `enqueue` takes, for queuing many at once.
    struct NewOp
    {
        QString method;
        QString path;
        std::optional<QJsonObject> body;
        QString entityId;
    };

    struct Dependencies
    {
        UserDefaults* defaults = nullptr;     // the queue's rows, and the signed-in user's id ("pendro.auth.userId")
        Clock* clock = nullptr;
        SystemEvents* systemEvents = nullptr; // optional: each activation starts a drain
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
    static inline const QString rejectedMessage = QStringLiteral("The server rejected a change; it was undone locally.");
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
    QString collection() const { return m_collection; }
    // How many times the queue has been saved (diagnostics; a batch saves once).
    quint64 writes() const { return m_writes; }
    // The last save did not reach the disk (its group rolled back, or a write was
    // refused). The queue stays whole in memory; the next save writes what is missing.
    bool lastSaveFailed() const { return m_lastSaveFailed; }

    // Queues one operation at the tail, saves and starts a drain.
    void enqueue(const QString& method, const QString& path, const std::optional<QJsonObject>& body, const QString& entityId);
    // Queues many in their order with one save and one drain start: the same queue
    // as that many `enqueue` calls.
    void enqueue(const QList<NewOp>& ops);
    // Queues a ready-made operation (e.g. a deletion without a body).
    void append(const Op& op);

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
    Op makeOp(const QString& method, const QString& path, std::optional<QByteArray> body, const QString& entityId) const;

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
    void setOnUnauthorized(std::function<void(const QString& sentToken)> callback) { m_onUnauthorized = std::move(callback); }

    // ---- status ----
    double parkedDelay() const { return m_parkedDelay; } // seconds before the retry after the next park
    const std::optional<QString>& parkedReason() const { return m_parkedReason; }
    const std::optional<QString>& lastRejection() const { return m_lastRejection; }
    QString parkedReasonText() const { return m_parkedReason.value_or(QString()); }
    QString lastRejectionText() const { return m_lastRejection.value_or(QString()); }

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

    // The outcome of one send.
    struct SendOutcome
    {
        enum Kind { Success, Unauthorized, ServerError, Offline, Rejected };
        Kind kind = Offline;
        int status = 0; // the final HTTP status; 0 when none (or when no URL could be formed)
        friend bool operator==(const SendOutcome&, const SendOutcome&) = default;
    };
    static SendOutcome classifyStatus(int status);

    // ---- where the queue is kept ----
    // "sync-outbox" for an empty id (signed out), else "sync-outbox:<user id>".
    static QString collectionForUser(const QString& userId);
    // Where the rows of a queue that could not be read are kept, never overwritten.
    static QString unreadableCollection(const QString& collection);
    // One row: the operation as a JSON object, the body as Base64 of its exact bytes.
    static QByteArray encodeOp(const Op& op);
    static std::optional<Op> decodeOp(QByteArrayView json);

    // ---- the file of earlier versions, imported once ----
    struct Decoded
    {
        QList<Op> ops;
        qsizetype unreadable = 0; // operations skipped
        bool damaged = false;     // the file was not a valid queue as a whole, or had unreadable operations
    };
    // A JSON array of operations, head first.
    static QByteArray encode(const QList<Op>& ops);
    static Decoded decode(const QByteArray& bytes);
    // The file of a user ("sync-outbox-<id>.json", the id reduced to a safe file-name
    // part), or the anonymous file for an empty id. Ids could share a file.
    static QString fileForUser(const QString& userId);
    static QString anonymousFile();

Q_SIGNALS:
    void pendingCountChanged();
    void parkedReasonChanged();
    void lastRejectionChanged();
    // A drain pass has ended (used by `flushAndWait`).
    void drainPassEnded();
    // A save did not reach the disk (see lastSaveFailed).
    void saveFailed();

private:
    // A row that could not be read: moved aside, never overwritten.
    struct KeptRow
    {
        QString collection;
        QString id;
        QByteArray bytes;
    };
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
        QList<Op> committed; // as the last committed save left it
        QList<Op> written;   // as written in the open group
        Owed owed;
        bool failed = false; // a write was refused
    };
    struct Loaded
    {
        QList<Op> ops;
        QList<KeptRow> unreadable;
        bool ok = true;
    };

    void queued();
    void noteQueued(const QString& entityId);
    void releaseMark(quint64 count);
    void endBatch();
    void informSaved();
    QString storedUserId() const;
    Loaded readCollection(const QString& collection) const;
    void open(const QString& userId);
    void takeSignedOutOperations();
    void importLegacyFile(const QString& path, qsizetype at);
    bool importing(const QString& path) const;
    void insertNew(const QList<Op>& ops, qsizetype at);
    void write();
    void settle(bool committed);
    qsizetype pendingIndex(const QString& collection) const;
    void setOps(QList<Op> ops);
    void updatePendingCount();
    void setParkedReason(const std::optional<QString>& reason);
    void setLastRejection(const std::optional<QString>& text);

    QCoro::Task<> runPass();
    // Until the commits that stored what was queued are flushed to the disk.
    QCoro::Task<> untilQueuedOnDisk();
    std::optional<QString> currentToken() const;
    QCoro::Task<SendOutcome> send(Op op, QString token);
    // Applies the answer to the operation that was sent; false ends the pass.
    bool applyOutcome(const Op& sent, const QString& token, const SendOutcome& outcome);
    bool headMatches(const Op& sent) const { return !m_ops.isEmpty() && m_ops.first().id == sent.id; }
    bool applyServerError(const Op& sent);
    void applyRejection(const Op& sent, int status);
    QList<Op> takeDependents(const Op& dropped);
    static std::optional<Op> withoutTag(const Op& op);
    void forgetDelivered(const QString& collection, const QString& opId);
    void resetHeadFailures();
    qsizetype indexOfOp(const QString& id) const;
    void park(const QString& reason);
    void endDrainPass();

    Dependencies m_deps;
    QList<Op> m_ops;
    int m_pendingCount = 0; // as last told by pendingCountChanged
    // For the change marks (memory only): operations queued this session, each
    // record's count at its last queuing, and the counts the live marks hold.
    quint64 m_queuedCount = 0;
    QHash<QString, quint64> m_lastQueued;
    QMap<quint64, int> m_marks;
    std::optional<QString> m_parkedReason;
    std::optional<QString> m_lastRejection;
    quint64 m_rejectionClearTimer = 0;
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

    QString m_collection;
    QList<Op> m_saved;        // the queue as the last committed save left it (shared with m_ops until they differ)
    Owed m_owed;
    QList<Pending> m_pending; // by collection
    quint64 m_writes = 0;
    bool m_lastSaveFailed = false;
    // Nothing goes out before it is on the disk: the server must never hold a change
    // that a power cut could take from this machine. The commit mark of the last
    // save that stored newly queued operations, and whether some wait for theirs.
    quint64 m_queuedMark = 0;
    bool m_queuedUnsaved = false;
};
