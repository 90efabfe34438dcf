/*
 * Keeps the period and project filter of the reports page and decides when its report is computed
 * anew. Setters change the state, announce it and end in inputsMaybeChanged(), which starts a job
 * when the inputs differ from those last requested. recompute() copies what the job needs from the
 * store and runs it on the spot or in the thread pool, and finish() accepts the outcome of the
 * newest job only. Store changes take another way in: they are gathered per event loop turn and
 * lead to a job that stops early if the records' fingerprint is unchanged.
 */
#include "reports/ReportPeriod.h"

#include "reports/ReportJob.h"

#include "platform/Clock.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/StoreHistory.h"
#include "store/StoreReconciler.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

ReportPeriod::ReportPeriod(AppStore& store, Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
    const QDateTime now = m_clock.now();
    // The bounds start out empty, so this first call gets past the equality check in setPeriod()
    // although Month is already the default range.
    setPeriod(ReportRange::Month, periodBounds(QStringLiteral("month"), today(), m_clock.timeZone()));
    m_customFrom = now.toTimeZone(m_clock.timeZone()).addDays(-30);
    m_customTo = now;
    m_lastInputs = m_requestedInputs = inputs();
    for (auto signal : {&StoreRecords::tasksChanged, &StoreRecords::timeEntriesChanged, &StoreRecords::tagsChanged})
        connect(&m_store.records(), signal, this, &ReportPeriod::scheduleFingerprint);
}

QString ReportPeriod::today() const
{
    return dayKeyOf(m_clock.now(), m_clock.timeZone());
}

QString ReportPeriod::periodLabel() const
{
    return dayKeyLabel(m_from) + QStringLiteral(" to ") + dayKeyLabel(m_to);
}

std::pair<QDateTime, QDateTime> ReportPeriod::customFromBounds() const
{
    const QDateTime lower = m_customTo.toTimeZone(m_clock.timeZone()).addDays(-365);
    // The outer max keeps the upper end from falling below the lower one. With an end date 400
    // days ahead, the lower end is 35 days ahead and "now" lies before it, so both ends become the
    // lower one.
    return {lower, std::max(lower, std::min(m_clock.now(), m_customTo))};
}

std::pair<QDateTime, QDateTime> ReportPeriod::customToBounds() const
{
    const QDateTime yearOn = m_customFrom.toTimeZone(m_clock.timeZone()).addDays(365);
    return {m_customFrom, std::max(m_customFrom, std::min(m_clock.now(), yearOn))};
}

void ReportPeriod::appear()
{
    // Set before the pull, so that store signals raised from here on are no longer ignored by
    // scheduleFingerprint().
    m_shown = true;
    requestRangePull();
    recompute(); // the fingerprint comes with the report
}

void ReportPeriod::disappear()
{
    // Setters still change the state of a hidden page but start no job; appear() computes without
    // condition and so catches up. A job already running is not stopped, and its report is still
    // accepted.
    m_shown = false;
    m_fingerprintPending = false; // drops the refresh still waiting
}

void ReportPeriod::selectRange(ReportRange range)
{
    // A newly chosen range starts with the short task list again; stepping or changing the filter
    // leaves the list as it is.
    if (m_showAllTasks) {
        m_showAllTasks = false;
        Q_EMIT showAllTasksChanged();
    }
    setPeriod(range, range == ReportRange::Custom ? customBounds()
                                                  : periodBounds(rangeRawValue(range), today(), m_clock.timeZone()));
    requestRangePull();
    inputsMaybeChanged();
}

void ReportPeriod::selectRange(const QString& raw)
{
    if (auto range = rangeFromRawValue(raw))
        selectRange(*range);
}

void ReportPeriod::applyCustomRange()
{
    setPeriod(m_range, customBounds());
    requestRangePull();
    inputsMaybeChanged();
}

std::pair<QString, QString> ReportPeriod::customBounds() const
{
    const QTimeZone zone = m_clock.timeZone();
    return {dayKeyOf(m_customFrom, zone), dayKeyOf(m_customTo, zone)};
}

void ReportPeriod::setCustomFrom(const QDateTime& from)
{
    m_customFrom = from;
    Q_EMIT customDatesChanged();
    applyCustomRange();
}

void ReportPeriod::setCustomTo(const QDateTime& to)
{
    m_customTo = to;
    Q_EMIT customDatesChanged();
    applyCustomRange();
}

void ReportPeriod::stepRange(int direction)
{
    // A custom period has no calendar unit to step by, so it stays put.
    if (m_range == ReportRange::Custom)
        return;
    setPeriod(m_range, periodRange(rangeRawValue(m_range), m_from, direction, m_clock.timeZone()));
    requestRangePull();
    inputsMaybeChanged();
}

void ReportPeriod::setSelectedProjectId(const std::optional<QString>& id)
{
    const bool changed = id != m_selectedProjectId;
    m_selectedProjectId = id;
    if (changed)
        Q_EMIT selectedProjectIdChanged();
    inputsMaybeChanged();
}

void ReportPeriod::setSelectedProjectIdText(const QString& id)
{
    setSelectedProjectId(id.isEmpty() ? std::nullopt : std::optional(id));
}

void ReportPeriod::showAll()
{
    if (m_showAllTasks)
        return;
    m_showAllTasks = true;
    Q_EMIT showAllTasksChanged();
}

quint64 ReportPeriod::computeFingerprint() const
{
    return recordsFingerprint(m_store.tasks(), m_store.tags(), m_store.loadedTimeEntries());
}

ReportPeriod::Inputs ReportPeriod::inputs() const
{
    // The fingerprint is one of the inputs, so finish() has to carry a new one over to
    // m_requestedInputs as well.
    return {m_from, m_to, m_fingerprint, m_selectedProjectId, m_range};
}

void ReportPeriod::setPeriod(ReportRange range, const std::pair<QString, QString>& bounds)
{
    // A new kind is told even when its days are the old ones (a custom period of
    // the 1st to the 31st chosen on the 31st): the picker and the fields follow it.
    if (range == m_range && bounds.first == m_from && bounds.second == m_to)
        return;
    m_range = range;
    m_from = bounds.first;
    m_to = bounds.second;
    Q_EMIT periodChanged();
}

void ReportPeriod::requestRangePull()
{
    if (!m_from.isEmpty() && !m_to.isEmpty())
        m_store.reconciler().ensureRangeLoaded(m_from, m_to);
}

void ReportPeriod::recompute(std::optional<quint64> unlessFingerprint)
{
    ReportJob job{m_store.history().entrySpan(),
                  m_store.tasks(),
                  m_store.tags(),
                  {m_from, m_to, m_range, m_selectedProjectId},
                  m_clock.now(),
                  m_clock.timeZone(),
                  unlessFingerprint};
    // Starting a job makes every earlier one outdated. Those still run to their end in the pool,
    // but finish() drops them by this number.
    const quint64 id = ++m_lastJob;
    m_requestedInputs = inputs();
    // A conditional job leaves the page as it is, since the report shown may well turn out to be
    // still right.
    if (!unlessFingerprint)
        setPending(true);
    if (!m_workers) {
        // Without workers the report is in place, and its signals sent, before recompute()
        // returns.
        finish(id, m_requestedInputs, runReportJob(job));
        return;
    }
    // The watcher goes with the page: a job that ends after it is never heard.
    auto* watcher = new QFutureWatcher<ReportOutcome>(this);
    // Connected before setFuture(), so the end of a quick job is not missed. The inputs are
    // captured by value because m_requestedInputs may belong to a later job by then.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, asked = m_requestedInputs] {
        watcher->deleteLater();
        finish(id, asked, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(m_workers, [job = std::move(job)] { return runReportJob(job); }));
}

void ReportPeriod::finish(quint64 job, Inputs asked, ReportOutcome outcome)
{
    if (job != m_lastJob)
        return; // a later computation replaces it
    m_fingerprint = outcome.fingerprint;
    // Without this the next inputsMaybeChanged() would take the new fingerprint for a changed
    // input and compute the same report again.
    m_requestedInputs.fingerprint = outcome.fingerprint;
    // Only a conditional job ends without a report, and scheduleFingerprint() starts one only
    // while nothing is pending, so this return cannot leave the page pending forever.
    if (!outcome.report)
        return; // unchanged records
    asked.fingerprint = outcome.fingerprint;
    m_report = std::move(*outcome.report);
    m_lastInputs = asked;
    ++m_computations;
    // Comes after m_report is replaced and before reportChanged, so listeners of either signal
    // find the new report with pending() already false.
    setPending(false);
    Q_EMIT reportChanged();
}

void ReportPeriod::setPending(bool pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    Q_EMIT pendingChanged();
}

void ReportPeriod::inputsMaybeChanged()
{
    // Compared with the last request, not with the report shown. If March is shown, April is being
    // computed and the user returns to March, a new job starts and April's outcome is dropped.
    if (m_shown && inputs() != m_requestedInputs)
        recompute();
}

void ReportPeriod::scheduleFingerprint()
{
    if (!m_shown)
        return;
    // One refresh per turn of the event loop, after the store's operation is done.
    if (m_fingerprintPending)
        return;
    m_fingerprintPending = true;
    // The timer cannot be recalled, so the flag is checked again when it fires: disappear() may
    // have cleared it, or an earlier timer may already have done the refresh.
    QTimer::singleShot(0, this, [this] {
        if (!m_fingerprintPending)
            return;
        m_fingerprintPending = false;
        ++m_fingerprintRefreshes;
        // While a report is on its way its job is redone, with the new records.
        recompute(m_pending ? std::nullopt : std::optional(m_fingerprint));
    });
}
