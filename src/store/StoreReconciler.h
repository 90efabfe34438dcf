#pragma once

#include "net/Cancellation.h"
#include "platform/Clock.h"
#include "store/AppStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

// Keeps the store in step with the server and the calendar: pulls, the change
// stream, wake and activation, and the day rollover; feeds the records and brings
// the view along. Lives on the main thread, as long as its store.
class StoreReconciler : public QObject
{
    Q_OBJECT

public:
    StoreReconciler(AppStore& store, const AppStore::Dependencies& deps);
    ~StoreReconciler() override;

    // Arms the midnight timer (which runs the rollover check), connects the change
    // stream and listens to the system.
    void start();
    // Sign-out: the stream stays closed until the next sign-in connects it, and no
    // pull of the old session merges afterwards.
    void signOut();

    // ---- pulls from the server (each fails silently; a stale answer is dropped) ----
    // The launch pull: lets the outbox finish a pass, pulls everything, merges, runs
    // the first day-rollover check and connects the change stream. One at a time:
    // a call while one runs waits for it.
    QCoro::Task<> refreshFromServer();
    // The days `from` to `to`, cut off at today; true when an answer was merged.
    QCoro::Task<bool> pullRange(QString from, QString to, CancelToken cancel = {});
    // A whole pull after a change signal or a wake.
    QCoro::Task<> pullAfterSSE(CancelToken cancel = {});
    // Replace the navigation pull, or the page-range pull, by a ranged pull of the span.
    void startNavPull(const QString& from, const QString& to);
    void ensureRangeLoaded(const QString& from, const QString& to);
    // Every pull is cancelled and forgotten.
    void cancelPulls();
    bool hasPulledSinceLaunch() const { return m_hasPulledSinceLaunch; }
    bool isLaunchPullRunning() const { return m_launchPullRunning; }

    // ---- change stream, wake and activation ----
    void connectSSE();
    // Debounced: a burst of signals closer than 0.3 s gives one pull.
    void scheduleSSEPull();

    // ---- day rollover ----
    // Arms the one-shot timer for the next local midnight, then runs the check.
    void scheduleMidnightTimer();
    // A task left running from an earlier day is completed at 23:59:59 of that day.
    void checkDayRollover();
    bool staleCheckPending() const { return m_staleCheckPending; }

Q_SIGNALS:
    // A launch pull has ended (carries its id).
    void launchPullEnded(QUuid id);

private:
    std::optional<QString> sessionToken() const;
    std::optional<QString> storedUserId() const;
    SyncOutbox::ChangeMark markChanges();
    // Cancels the pull held in `slot` and gives the slot a fresh token for the next one.
    CancelToken restartPull(CancelToken& slot);
    QCoro::Task<> runRangedPull(QString from, QString to, CancelToken cancel);
    QCoro::Task<> launchPullBody(CancelToken cancel);
    QCoro::Task<> runSSEPull(CancelToken cancel);
    void observeSystemEvents();
    void stopStream();
    void onStreamConnected();
    void onWake();
    void onBecameActive();
    void onTimeZoneChanged();
    void midnightFired();
    void rearmMidnightTimer();
    QCoro::Task<> rolloverAfterPull(QString from, QString today, QString taskId);

    AppStore& m_store;
    const AppStore::Dependencies& m_deps;

    bool m_hasPulledSinceLaunch = false;
    bool m_staleCheckPending = false;
    // each slot holds the cancellation of the latest pull of its kind
    CancelToken m_ssePull;
    CancelToken m_navPull;
    CancelToken m_viewPull;
    CancelToken m_launchPull;
    QUuid m_launchPullId = QUuid::createUuid();
    bool m_launchPullRunning = false;

    Clock::TimerId m_midnightTimer = 0;
    QString m_armedDay; // today when the midnight timer was armed
};
