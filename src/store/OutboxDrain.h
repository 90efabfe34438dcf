#pragma once

#include "net/Cancellation.h"
#include "store/OutboxOp.h"
#include "store/OutboxSend.h"
#include "store/OutboxStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct BackendContext;
class Clock;
class OutboxRows;
class SuppressionWindow;
class SystemEvents;
class UserDefaults;

// Sends the queue one operation at a time, head first, and applies each answer to
// the queue: removed once delivered, kept and retried later on a failure, dropped
// (with what depends on it) when refused. Lives on the main thread.
class OutboxDrain : public QObject
{
    Q_OBJECT

public:
    static inline const QString offlineReason = QStringLiteral("Offline, will retry");
    static inline const QString serverErrorReason = QStringLiteral("Server error, retrying");
    static inline const QString rejectedMessage =
        QStringLiteral("The server rejected a change; it was undone locally.");
    static inline const QString skippedMessage =
        QStringLiteral("A change could not be sent for over a day and was skipped; check that the app is up to date.");

    // The queue it sends: its operations, changed here in place as answers come;
    // its rows, for which queue is current and when what was queued is on the disk;
    // and what follows every change (a save, the count told).
    struct Queue
    {
        QList<OutboxOp>& ops;
        const OutboxRows& rows;
        std::function<void()> changed;
    };
    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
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

    OutboxDrain(Queue queue, const Dependencies& deps, QObject* parent = nullptr);
    ~OutboxDrain() override;

    // Starts a drain when none runs and the queue is not empty; returns at once.
    void kick();
    // Returns when the running pass, or one it starts, has ended.
    QCoro::Task<> flushAndWait();
    // While paused nothing is sent; the queue keeps filling, and a 401 answer to a
    // send already in flight is not passed on as a session expiry. Resuming kicks.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    bool isDraining() const { return m_draining; }

    double parkedDelay() const { return m_parkedDelay; } // seconds before the retry after the next park
    const OutboxStatus& status() const { return m_status; }

    // Told of every operation dropped as rejected, so the store can undo it.
    void setOnOpDropped(std::function<void(const OutboxOp&)> callback) { m_onOpDropped = std::move(callback); }
    // The session-expiry step, given the token that a 401 answered (SyncService::handleUnauthorized).
    void setOnUnauthorized(std::function<void(const QString& sentToken)> callback)
    {
        m_onUnauthorized = std::move(callback);
    }

Q_SIGNALS:
    // A drain pass has ended (used by `flushAndWait`).
    void drainPassEnded();

private:
    using SendOutcome = OutboxSend::Outcome;

    QCoro::Task<> runPass();
    // Until the commits that stored what was queued are flushed to the disk.
    QCoro::Task<> untilQueuedOnDisk();
    // Applies the answer to the operation that was sent; false ends the pass.
    bool applyOutcome(const OutboxOp& sent, const QString& token, const SendOutcome& outcome);
    bool applyServerError(const OutboxOp& sent);
    void applyRejection(const OutboxOp& sent, int status);
    void forgetDelivered(const QString& collection, const QString& opId);
    void park(const QString& reason);
    void endDrainPass();

    Queue m_queue;
    Dependencies m_deps;
    OutboxStatus m_status{*m_deps.clock};
    std::function<void(const OutboxOp&)> m_onOpDropped;
    std::function<void(const QString&)> m_onUnauthorized;
    std::optional<QString> m_refusedToken; // the token a 401 answered in the last pass
    bool m_draining = false;
    bool m_paused = false;
    // Ended when the queue goes: a send waiting out a back-off must not wake to send
    // through a connection that is gone, nor the pass it ends go on in a queue that is.
    CancelToken m_closing = Cancellation::create();
    quint64 m_retryTimer = 0;
    double m_parkedDelay = 5.0;
    OutboxSend m_send;
};
