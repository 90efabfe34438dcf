// The store's pulls of the server's records: the launch pull and ranged pulls for
// navigation and pages. Every pull fails silently and drops an answer that has
// gone stale meanwhile (another user signed in, the token gone, or a newer pull
// of its kind took over).
#include "store/StoreReconciler.h"
#include "store/StoreMerge.h"

#include "net/TokenStore.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/ChangeStream.h"
#include "store/DateUtils.h"
#include "store/PullMerge.h"
#include "store/StoreHistory.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPulls, "pendro.store.pulls", QtInfoMsg)

using namespace std::chrono_literals;

StoreReconciler::StoreReconciler(AppStore& store, const AppStore::Dependencies& deps) : m_store(store), m_deps(deps) {}

StoreReconciler::~StoreReconciler()
{
    if (m_midnightTimer)
        m_deps.clock->cancel(m_midnightTimer);
    cancelPulls();
    stopStream();
}

void StoreReconciler::start()
{
    scheduleMidnightTimer();
    connectSSE();
    observeSystemEvents();
}

void StoreReconciler::signOut()
{
    if (m_deps.stream)
        m_deps.stream->stop();
    cancelPulls();
    m_hasPulledSinceLaunch = false;
}

std::optional<QString> StoreReconciler::sessionToken() const
{
    return m_deps.tokens ? m_deps.tokens->currentAuthToken() : std::nullopt;
}

std::optional<QString> StoreReconciler::storedUserId() const
{
    return m_deps.defaults->string(SettingsKeys::authUserId);
}

SyncOutbox::ChangeMark StoreReconciler::markChanges()
{
    return m_deps.outbox ? m_deps.outbox->markChanges() : SyncOutbox::ChangeMark();
}

CancelToken StoreReconciler::restartPull(CancelToken& slot)
{
    if (slot)
        slot->cancel();
    slot = Cancellation::create();
    return slot;
}

void StoreReconciler::cancelPulls()
{
    for (CancelToken* slot : {&m_ssePull, &m_navPull, &m_viewPull, &m_launchPull}) {
        if (*slot)
            (*slot)->cancel();
        slot->reset();
    }
    // A cancelled launch pull still ends by itself; the next request starts a new one.
    m_launchPullRunning = false;
}

// ---- the launch pull ----

QCoro::Task<> StoreReconciler::refreshFromServer()
{
    if (!sessionToken())
        co_return;
    QPointer<StoreReconciler> self(this);
    if (m_launchPullRunning) {
        const QUuid joined = m_launchPullId;
        while (self && m_launchPullRunning && m_launchPullId == joined) {
            const QUuid ended = co_await qCoro(this, &StoreReconciler::launchPullEnded);
            if (ended == joined)
                break;
        }
        co_return;
    }
    const QUuid id = QUuid::createUuid();
    m_launchPullId = id;
    m_launchPullRunning = true;
    m_launchPull = Cancellation::create();
    co_await launchPullBody(m_launchPull);
    if (!self)
        co_return;
    // Unless sign-out let a newer launch pull take this one's place meanwhile.
    if (m_launchPullId == id) {
        m_launchPullRunning = false;
        m_launchPull.reset();
    }
    Q_EMIT launchPullEnded(id);
}

QCoro::Task<> StoreReconciler::launchPullBody(CancelToken cancel)
{
    QPointer<StoreReconciler> self(this);
    const std::optional<QString> userId = storedUserId();
    if (m_deps.outbox) {
        m_deps.outbox->rebindToCurrentUser();
        co_await m_deps.outbox->drain().flushAndWait(); // our own queued changes first
        if (!self)
            co_return;
    }
    if (!m_deps.sync || cancel->isCancelled())
        co_return;
    const SyncOutbox::ChangeMark changes = markChanges();
    PullResult result = co_await m_deps.sync->pull(std::nullopt, std::nullopt, 15s, cancel);
    if (!self)
        co_return;
    if (!result) {
        qCInfo(lcPulls) << "launch pull failed; keeping local data";
        if (!cancel->isCancelled() && sessionToken() && m_deps.stream)
            m_deps.stream->connect();
        co_return;
    }
    co_await m_store.history().readForLater(result.value(), std::nullopt);
    if (!self)
        co_return;
    if (cancel->isCancelled() || storedUserId() != userId || !sessionToken())
        co_return; // stale: signed out, or someone else signed in, while it was in flight
    m_store.merge().applyPull(result.value(), std::nullopt, changes.entityIds());
    const bool first = !std::exchange(m_hasPulledSinceLaunch, true);
    if (first || m_staleCheckPending)
        checkDayRollover();
    if (sessionToken() && m_deps.stream)
        m_deps.stream->connect();
}

// ---- ranged pulls ----

QCoro::Task<bool> StoreReconciler::pullRange(QString from, QString to, CancelToken cancel)
{
    if (!sessionToken() || !m_deps.sync)
        co_return false;
    // The days go into the query as they stand, so they must be days.
    if (!parseDayKey(from) || !parseDayKey(to)) {
        qCWarning(lcPulls) << "not pulling a span that is not two days:" << from << to;
        co_return false;
    }
    const QString today = m_store.todayKey();
    const QString last = qMin(to, today); // never past today
    if (last < from)
        co_return false;

    QPointer<StoreReconciler> self(this);
    const std::optional<QString> userId = storedUserId();
    const SyncOutbox::ChangeMark changes = markChanges();
    PullResult result = co_await m_deps.sync->pullRange(from, last, cancel);
    if (!self || !result)
        co_return false;
    const std::optional<DayRange> range = DayRange{from, last}; // named: see PoolWork.h
    co_await m_store.history().readForLater(result.value(), range);
    if (!self)
        co_return false;
    if ((cancel && cancel->isCancelled()) || storedUserId() != userId || !sessionToken())
        co_return false;
    m_store.merge().applyPull(result.value(), range, changes.entityIds());
    co_return true;
}

QCoro::Task<> StoreReconciler::runRangedPull(QString from, QString to, CancelToken cancel)
{
    co_await pullRange(std::move(from), std::move(to), std::move(cancel));
}

void StoreReconciler::startNavPull(const QString& from, const QString& to)
{
    // Begun from the event loop: a start or switch that brings the view to today
    // queues its own operations first, so this pull's pending snapshot holds them.
    const CancelToken cancel = restartPull(m_navPull);
    QTimer::singleShot(0, this, [this, from, to, cancel] {
        if (!cancel->isCancelled())
            runRangedPull(from, to, cancel);
    });
}

void StoreReconciler::ensureRangeLoaded(const QString& from, const QString& to)
{
    runRangedPull(from, to, restartPull(m_viewPull));
}
