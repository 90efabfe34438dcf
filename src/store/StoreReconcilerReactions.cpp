// How the reconciler keeps the store in step with the server unasked: change
// signals from the stream, the stream's (re)connection, wake from sleep and
// activation.
#include "store/StoreMerge.h"
#include "store/StoreReconciler.h"
#include "store/ViewedDays.h"

#include "platform/NotificationCenter.h"
#include "platform/SystemEvents.h"
#include "store/ChangeStream.h"
#include "store/DateUtils.h"
#include "store/StoreHistory.h"
#include "store/SyncService.h"

#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

void StoreReconciler::connectSSE()
{
    if (!m_deps.stream)
        return;
    // The stream calls back synchronously from its network handling; the store
    // goes on from the event loop, and only while it exists.
    QPointer<StoreReconciler> self(this);
    m_deps.stream->setOnChange([self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->scheduleSSEPull();
        });
    });
    m_deps.stream->setOnConnect([self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->onStreamConnected();
        });
    });
    if (sessionToken())
        m_deps.stream->connect();
}

// The stream stays closed and stops calling a store that is going away.
void StoreReconciler::stopStream()
{
    if (!m_deps.stream)
        return;
    m_deps.stream->setOnChange({});
    m_deps.stream->setOnConnect({});
    m_deps.stream->stop();
}

void StoreReconciler::observeSystemEvents()
{
    if (m_deps.notifications && m_deps.clearSession) {
        // Queued: the step that posted it finishes before the session is cleared.
        connect(
            m_deps.notifications, &NotificationCenter::posted, this,
            [this](const QString& name) {
                if (name == QLatin1String(NotificationCenter::SessionExpired))
                    m_deps.clearSession();
            },
            Qt::QueuedConnection);
    }
    if (!m_deps.systemEvents)
        return;
    connect(m_deps.systemEvents, &SystemEvents::didWake, this, &StoreReconciler::onWake, Qt::QueuedConnection);
    connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, &StoreReconciler::onBecameActive,
            Qt::QueuedConnection);
    connect(m_deps.systemEvents, &SystemEvents::timeZoneChanged, this, &StoreReconciler::onTimeZoneChanged,
            Qt::QueuedConnection);
}

void StoreReconciler::onStreamConnected()
{
    if (!m_hasPulledSinceLaunch)
        refreshFromServer();
    else if (m_staleCheckPending)
        checkDayRollover();
}

void StoreReconciler::onBecameActive()
{
    if (!sessionToken())
        return;
    if (!m_hasPulledSinceLaunch)
        refreshFromServer();
    else if (m_staleCheckPending)
        checkDayRollover();
}

void StoreReconciler::onWake()
{
    // The midnight timer did not count the time asleep.
    rearmMidnightTimer();
    if (!sessionToken() || !m_hasPulledSinceLaunch)
        return;
    [](QPointer<StoreReconciler> self) -> QCoro::Task<> {
        const QString today = self->m_store.todayKey();
        co_await self->pullRange(shiftDayKey(today, -1), today);
        if (self)
            co_await self->pullAfterSSE();
    }(this);
}

void StoreReconciler::onTimeZoneChanged()
{
    rearmMidnightTimer();
    m_store.recomputeDerived(); // the days of records moved with the zone
}

// ---- change signals ----

void StoreReconciler::scheduleSSEPull()
{
    runSSEPull(restartPull(m_ssePull));
}

QCoro::Task<> StoreReconciler::runSSEPull(CancelToken cancel)
{
    QPointer<StoreReconciler> self(this);
    co_await m_deps.clock->sleep(300ms, this); // a newer signal cancels this one and waits anew
    if (!self || cancel->isCancelled())
        co_return;
    if (!m_hasPulledSinceLaunch) {
        co_await refreshFromServer();
        co_return;
    }

    // Near the present, pull from the viewed day to today and then everything;
    // further back, exactly the viewed span.
    const QString today = m_store.todayKey();
    const QString start = m_store.days().currentDate();
    const QString end = m_store.days().endDate().value_or(start);
    const auto endDay = parseDayKey(end);
    const auto todayDay = parseDayKey(today);
    QString first = start, last = end;
    if (endDay && todayDay && endDay->daysTo(*todayDay) <= 7) {
        first = qMin(start, today);
        last = today;
    }
    co_await pullRange(first, last, cancel);
    if (!self || last != today)
        co_return;
    co_await pullAfterSSE(cancel);
}

QCoro::Task<> StoreReconciler::pullAfterSSE(CancelToken cancel)
{
    if (!sessionToken() || !m_deps.sync)
        co_return;
    QPointer<StoreReconciler> self(this);
    const std::optional<QString> userId = storedUserId();
    const SyncOutbox::ChangeMark changes = markChanges();
    PullResult result = co_await m_deps.sync->pull(std::nullopt, std::nullopt, 15s, cancel);
    if (!self || !result)
        co_return;
    co_await m_store.history().readForLater(result.value(), std::nullopt);
    if (!self)
        co_return;
    if ((cancel && cancel->isCancelled()) || storedUserId() != userId || !sessionToken())
        co_return;
    m_store.merge().applyPull(result.value(), std::nullopt, changes.entityIds());
    const bool first = !std::exchange(m_hasPulledSinceLaunch, true);
    if (first || m_staleCheckPending)
        checkDayRollover();
}
