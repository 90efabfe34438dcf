// The history older than the last days, read by the days asked for: a viewed day
// or range, or the days a pull covers. Rows are found by their stamps' index; a
// long span is read on another thread, so the event loop never waits for it.
#include "store/AppStore.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/PoolWork.h"
#include "store/SyncPull.h"
#include "store/ViewedSpan.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QCoro/QCoroSignal>

#include <limits>
#include <memory>

namespace {

// Days read on the spot; a longer span is read on another thread.
constexpr qint64 spanDaysReadHere = 4;

// A record's stamp reads a text without offset as UTC: a day's margin on each side covers any zone.
std::optional<std::pair<qint64, qint64>> stampsOf(const QString& firstDay, const QString& lastDay, const QTimeZone& zone)
{
    const auto first = parseDayKey(firstDay);
    if (!first)
        return std::nullopt;
    if (lastDay.isEmpty())
        return std::pair{startOfDayMs(first->addDays(-1), zone), std::numeric_limits<qint64>::max()};
    const auto last = parseDayKey(lastDay);
    if (!last)
        return std::nullopt;
    return std::pair{startOfDayMs(first->addDays(-1), zone), startOfDayMs(last->addDays(2), zone)};
}

// The first `added` records of `all` that are marked.
template <typename Record> QList<Record> marked(const QList<Record>& all, qsizetype added, const QList<bool>& marks)
{
    QList<Record> out;
    for (qsizetype i = 0; i < added; ++i)
        if (marks[i])
            out.append(all[i]);
    return out;
}

} // namespace

struct AppStore::SpanRead
{
    QList<TimeEntry> entries;
    QList<SwitchLog> logs;
    bool ok = true;
    // Read elsewhere: which records fall in the view of `viewKey`, found on that
    // thread, so that the view takes them without going through the history again.
    QString viewKey;
    QList<bool> entriesInView;
    QList<bool> logsInView;
};

bool AppStore::historyCovers(const QString& firstDay, const QString& lastDay) const
{
    if (isHistoryLoaded())
        return true;
    const auto span = stampsOf(firstDay, lastDay, m_deps.clock->timeZone());
    return span && stampsInMemory(span->first, span->second);
}

bool AppStore::stampsInMemory(qint64 from, qint64 to) const
{
    if (isHistoryLoaded())
        return true;
    // Walks from the first stamp through the spans in memory (the recent one has no end).
    qint64 at = from;
    for (bool moved = true; moved && at < to;) {
        if (at >= m_recentSince)
            return true;
        moved = false;
        for (const auto& [a, b] : m_loadedSpans)
            if (a <= at && at < b) {
                at = b;
                moved = true;
            }
    }
    return at >= to;
}

bool AppStore::wholeHistoryInMemory() const
{
    return stampsInMemory(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

void AppStore::readHistoryDays(const QString& firstDay, const QString& lastDay, bool later)
{
    const auto span = stampsOf(firstDay, lastDay, m_deps.clock->timeZone());
    if (!span) {
        ensureHistory();
        return;
    }
    readHistorySpan(span->first, span->second, later);
}

void AppStore::readWholeHistoryLater()
{
    if (!wholeHistoryInMemory())
        readHistorySpan(std::numeric_limits<qint64>::min(), m_recentSince, true);
}

void AppStore::readHistorySpan(qint64 from, qint64 to, bool later)
{
    const UserDefaults::RowSpanReader reader = m_deps.defaults->spanReader();
    if (!reader) {
        ensureHistory();
        return;
    }
    to = std::min(to, m_recentSince); // the recent records are in memory
    if (from >= to)
        return;
    const auto read = [reader, from, to] {
        SpanRead r;
        r.entries = StoredRows<TimeEntry>::peek([&](const UserDefaults::RowVisitor& visit) {
            r.ok = reader(entriesKey, from, to, visit) && r.ok;
        });
        r.logs = StoredRows<SwitchLog>::peek([&](const UserDefaults::RowVisitor& visit) {
            r.ok = reader(logsKey, from, to, visit) && r.ok;
        });
        return r;
    };
    const quint64 removals = historyRemovals();
    if (!later || from > to - spanDaysReadHere * 24 * 3600 * 1000) {
        addHistorySpan(read(), from, to, removals, false);
        return;
    }
    for (const auto& [a, b] : std::as_const(m_spansReading))
        if (a <= from && to <= b)
            return; // already on its way
    m_spansReading.append({from, to});
    const ViewedSpan view(m_viewFirst, m_viewLast, m_deps.clock->timeZone());
    QFuture<SpanRead> future = runOnPool(m_deps.workers, [read, view, viewKey = currentViewKey()] {
        SpanRead r = read();
        r.viewKey = viewKey;
        r.entriesInView.reserve(r.entries.size());
        for (const TimeEntry& e : std::as_const(r.entries))
            r.entriesInView.append(view.contains(e.startedAt));
        r.logsInView.reserve(r.logs.size());
        for (const SwitchLog& l : std::as_const(r.logs))
            r.logsInView.append(view.contains(l.switchedAt));
        return r;
    });
    // Taken, not copied: the records move into the store's lists without a copy.
    auto* watcher = new QFutureWatcher<SpanRead>(this);
    connect(watcher, &QFutureWatcher<SpanRead>::finished, this, [this, watcher, from, to, removals] {
        watcher->deleteLater();
        m_spansReading.removeOne(std::pair{from, to});
        addHistorySpan(watcher->future().takeResult(), from, to, removals, true);
        Q_EMIT historySpanRead();
    });
    watcher->setFuture(future);
}

bool AppStore::viewUnchangedSince(const QString& viewKey) const
{
    // Nothing waits to be looked at again: the viewed lists match the records in memory.
    return !viewKey.isEmpty() && viewKey == m_derivedViewKey && viewKey == currentViewKey() && !m_touched.rebuild
        && m_touched.entries.isEmpty() && m_touched.logs.isEmpty();
}

void AppStore::addHistorySpan(SpanRead read, qint64 from, qint64 to, quint64 removals, bool later)
{
    if (isHistoryLoaded())
        return; // read whole meanwhile, or emptied by a sign-out
    if (!read.ok) {
        ensureHistory();
    } else if (historyRemovals() != removals) {
        // Records went meanwhile that the read may still hold: read again.
        readHistorySpan(from, to, later);
        return;
    } else if (later && viewUnchangedSince(read.viewKey)) {
        // The viewed lists are those of the records in memory: the read's viewed
        // records go before them, as the records read go before the others.
        const qsizetype entriesBefore = m_timeEntries.size();
        const qsizetype logsBefore = m_switchLogs.size();
        rows<TimeEntry>().addRead(m_timeEntries, std::move(read.entries), &read.entriesInView);
        rows<SwitchLog>().addRead(m_switchLogs, std::move(read.logs), &read.logsInView);
        m_loadedSpans.append({from, to});
        m_openEntriesKnown = false;
        Q_EMIT viewedRecordsRead(marked(m_timeEntries, m_timeEntries.size() - entriesBefore, read.entriesInView),
                                 marked(m_switchLogs, m_switchLogs.size() - logsBefore, read.logsInView));
    } else {
        rows<TimeEntry>().addRead(m_timeEntries, std::move(read.entries));
        rows<SwitchLog>().addRead(m_switchLogs, std::move(read.logs));
        m_loadedSpans.append({from, to});
        // The records joined before those in memory: indices into the lists moved.
        m_touched.entries.clear();
        m_touched.logs.clear();
        m_touched.rebuild = true;
        m_openEntriesKnown = false;
    }
    if (later)
        recomputeDerived();
}

std::optional<qint64> AppStore::unreadStartFor(const SyncPullResponse& response, const std::optional<DayRange>& range) const
{
    // Without a reader by stamps the merge works on what is in memory, as it can.
    if (isHistoryLoaded() || !m_deps.defaults->spanReader())
        return std::nullopt;
    std::optional<qint64> first;
    const auto take = [&](const QString& timestamp) {
        if (const auto ms = parseTimestampMs(timestamp, QTimeZone::utc()); ms && (!first || *ms < *first))
            first = ms;
    };
    for (const TimeEntry& e : response.timeEntries)
        take(e.startedAt);
    for (const SwitchLog& l : response.switchLogs)
        take(l.switchedAt);
    qint64 from = first ? *first - 24 * 3600 * 1000 : std::numeric_limits<qint64>::max();
    if (range)
        if (const auto span = stampsOf(range->from, range->to, m_deps.clock->timeZone()))
            from = std::min(from, span->first);
    if (stampsInMemory(from, m_recentSince))
        return std::nullopt;
    return from;
}

void AppStore::readHistoryFor(const SyncPullResponse& response, const std::optional<DayRange>& range)
{
    if (const auto from = unreadStartFor(response, range))
        readHistorySpan(*from, m_recentSince, false);
}

QCoro::Task<> AppStore::readHistoryForLater(const SyncPullResponse& response, const std::optional<DayRange>& range)
{
    const std::optional<qint64> from = unreadStartFor(response, range);
    if (!from)
        co_return;
    QPointer<AppStore> self(this);
    // A read that meets a removal is made again, one that fails reads the whole
    // history: each ends with `historySpanRead`, until the days are in.
    while (self && !stampsInMemory(*from, m_recentSince)) {
        readHistorySpan(*from, m_recentSince, true);
        if (stampsInMemory(*from, m_recentSince))
            break; // a few days, read on the spot
        co_await qCoro(this, &AppStore::historySpanRead);
    }
}
