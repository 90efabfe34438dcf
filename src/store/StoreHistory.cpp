// The history older than the last days, read by the days asked for: a viewed day
// or range, or the days a pull covers. Rows are found by their stamps' index; a
// long span is read on another thread, so the event loop never waits for it.
#include "store/StoreHistory.h"

#include "store/StoreRecords.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/DateUtils.h"
#include "store/PoolWork.h"
#include "store/PullMerge.h"
#include "store/SyncPull.h"
#include "store/ViewedSpan.h"

#include <QLocale>

#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QPointer>

#include <limits>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// Days read on the spot; a longer span is read on another thread.
constexpr qint64 spanDaysReadHere = 4;

// A record's stamp reads a text without offset as UTC: a day's margin on each side covers any zone.
std::optional<std::pair<qint64, qint64>> stampsOf(const QString& firstDay, const QString& lastDay,
                                                  const QTimeZone& zone)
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

StoreHistory::StoreHistory(StoreRecords& records, const StoreDependencies& deps) : m_records(records), m_deps(deps)
{
    connect(&m_records, &StoreRecords::wholeRead, this, [this] { noteKeptAside(); });
}

bool StoreHistory::isWholeRead() const
{
    return m_records.isWholeRead();
}

void StoreHistory::load()
{
    UserDefaults& d = *m_deps.defaults;
    SharedStrings shared;
    m_records.list<TaskModel>() = m_records.rows<TaskModel>().load(d, shared);
    m_records.list<TagModel>() = m_records.rows<TagModel>().load(d, shared);
    shared.keepIdsOf(m_records.list<TaskModel>());
    if (d.boolean(SettingsKeys::rowStamps).value_or(false) && d.boolean(SettingsKeys::rowOwners).value_or(false)) {
        // The first window needs today and what runs: older records wait until asked for.
        const QTimeZone zone = m_deps.clock->timeZone();
        const QDate today = m_deps.clock->now().toTimeZone(zone).date();
        m_recentSince = startOfDayMs(today.addDays(-historyMarginDays), zone);
        forgetSpans();
        m_records.list<TimeEntry>() = m_records.rows<TimeEntry>().loadRecent(d, m_recentSince, shared);
        m_records.list<SwitchLog>() = m_records.rows<SwitchLog>().loadRecent(d, m_recentSince, shared);
    } else {
        m_records.list<TimeEntry>() = m_records.rows<TimeEntry>().load(d, shared);
        m_records.list<SwitchLog>() = m_records.rows<SwitchLog>().load(d, shared);
        stampRows();
    }
    const qsizetype keptWithTasks = keepRecordsOfUnreadTasksAside();
    // The former layout's large values are gone: their space goes back, once.
    if (m_records.rows<TaskModel>().migrated() || m_records.rows<TimeEntry>().migrated()
        || m_records.rows<SwitchLog>().migrated())
        m_deps.defaults->compact();
    m_records.reread();
    m_records.recompute();
    noteKeptAside(keptWithTasks);
}

// The entries and switch records of a task that could not be read would show
// without it: they go aside with it (each collection's kept-aside rows), until a
// task of that id can be read again. Tasks kept aside at an earlier start count too.
qsizetype StoreHistory::keepRecordsOfUnreadTasksAside()
{
    UserDefaults& d = *m_deps.defaults;
    QStringList unread;
    d.readRows(m_records.rows<TaskModel>().unreadableCollection(),
               [&](const QString& id, QByteArrayView) { unread << id; });
    if (unread.isEmpty())
        return 0;
    QSet<QString> known;
    for (const TaskModel& t : std::as_const(m_records.list<TaskModel>()))
        known.insert(t.id);
    QSet<QString> owners;
    qsizetype moved = 0;
    d.beginGroup();
    bool ok = true;
    for (const QString& id : std::as_const(unread)) {
        if (known.contains(id))
            continue;
        owners.insert(id);
        for (const auto& [from, to] :
             {std::pair(SettingsKeys::timeEntries, m_records.rows<TimeEntry>().unreadableCollection()),
              std::pair(SettingsKeys::switchLogs, m_records.rows<SwitchLog>().unreadableCollection())}) {
            const std::optional<qsizetype> n = d.moveOwnedRows(from, id, to);
            ok = ok && n;
            moved += n.value_or(0);
        }
    }
    if (!d.endGroup() || !ok) {
        qCWarning(lcStore) << "could not keep the records of unreadable tasks aside; they show without their task";
        return 0;
    }
    const auto owned = [&](const QString& owner) { return owners.contains(owner); };
    m_records.list<TimeEntry>().removeIf([&](const TimeEntry& e) { return owned(e.taskId); });
    m_records.list<SwitchLog>().removeIf([&](const SwitchLog& l) { return owned(l.toTaskId); });
    if (moved > 0)
        qCWarning(lcStore) << "kept" << moved << "records of unreadable tasks aside with them";
    return moved;
}

// Rows written before they carried their place in time and their task get them,
// once, in one transaction: until it commits, every start reads the whole history.
void StoreHistory::stampRows()
{
    UserDefaults& d = *m_deps.defaults;
    d.beginGroup();
    bool ok = m_records.rows<TimeEntry>().stampAll(d, m_records.list<TimeEntry>());
    ok = ok && m_records.rows<SwitchLog>().stampAll(d, m_records.list<SwitchLog>());
    ok = ok && d.setBool(SettingsKeys::rowStamps, true) && d.setBool(SettingsKeys::rowOwners, true);
    if (!d.endGroup() || !ok)
        qCWarning(lcStore) << "could not stamp the stored records; the next start reads them all again";
}

// A record that cannot be read is not shown (a task, say, with its entries left
// without it): the user hears how many there were, once.
void StoreHistory::noteKeptAside(qsizetype keptWithTasks)
{
    const qsizetype found = m_records.rows<TaskModel>().takeKeptAside() + m_records.rows<TimeEntry>().takeKeptAside()
                            + m_records.rows<SwitchLog>().takeKeptAside() + m_records.rows<TagModel>().takeKeptAside();
    if (found == 0 && keptWithTasks == 0)
        return;
    m_keptAside += found;
    m_keptWithTasks += keptWithTasks;
    Q_EMIT recordsKeptAside();
}

void StoreHistory::setEarliestDate(const std::optional<QString>& day)
{
    m_earliestDate = day;
    Q_EMIT earliestDateChanged();
}

QString StoreHistory::keptAsideNotice() const
{
    const auto records = [](qsizetype n) {
        return n == 1 ? QStringLiteral("1 record")
                      : QStringLiteral("%1 records")
                            .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(n)));
    };
    if (m_keptAside == 0 && m_keptWithTasks == 0)
        return {};
    if (m_keptAside == 0)
        return QStringLiteral("%1 of a task that could not be read %2 kept aside with it.")
            .arg(records(m_keptWithTasks), m_keptWithTasks == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    QString text = QStringLiteral("%1 could not be read and %2 kept aside")
                       .arg(records(m_keptAside), m_keptAside == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    if (m_keptWithTasks > 0)
        text += QStringLiteral(", with the %1 that %2 to %3")
                    .arg(records(m_keptWithTasks),
                         m_keptWithTasks == 1 ? QStringLiteral("belongs") : QStringLiteral("belong"),
                         m_keptAside == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return text + u'.';
}

QSet<QString> StoreHistory::entryDays(const QDate& first, const QDate& last) const
{
    const QTimeZone zone = m_deps.clock->timeZone();
    QSet<QString> days;
    const QString firstKey = dayKeyOf(first), lastKey = dayKeyOf(last);
    const auto inSpan = [&](const QString& day) { return day >= firstKey && day <= lastKey; };
    // Entries in memory (all of them once the history is read) by their own text.
    for (const TimeEntry& e : m_records.list<TimeEntry>())
        if (const QString day = dayKeyOfTimestamp(e.startedAt, zone); inSpan(day))
            days.insert(day);
    if (!isWholeRead()) {
        // The older ones by the instants stored beside their rows (a day's margin
        // on each side: a stamp reads a text without offset as UTC).
        const qint64 from = startOfDayMs(first.addDays(-1), zone);
        const qint64 to = startOfDayMs(last.addDays(2), zone);
        m_deps.defaults->readRowStamps(SettingsKeys::timeEntries, from, to, [&](qint64 stamp) {
            if (const QString day = dayKeyOf(stamp, zone); inSpan(day))
                days.insert(day);
        });
    }
    return days;
}

EntrySpan StoreHistory::entrySpan()
{
    EntrySpan span;
    span.readStored = m_deps.defaults->spanReader();
    if (!span.readStored)
        m_records.ensureWhole();
    span.loaded = m_records.list<TimeEntry>();
    span.complete = isWholeRead();
    span.collection = SettingsKeys::timeEntries;
    span.removedIds = m_records.rows<TimeEntry>().removedIds();
    span.removedOwners = m_records.rows<TimeEntry>().removedOwners();
    return span;
}

QList<TimeEntry> StoreHistory::entriesForProjectStats(const QString& firstDay)
{
    m_records.start();
    if (isWholeRead())
        return m_records.list<TimeEntry>();
    // In memory: the recent days, every change not yet saved; those win over their rows.
    QList<TimeEntry> out = m_records.list<TimeEntry>();
    QSet<QString> known;
    known.reserve(out.size());
    for (const TimeEntry& e : std::as_const(out))
        known.insert(e.id);
    const auto add = [&](QList<TimeEntry> read) {
        for (TimeEntry& e : read)
            if (!known.contains(e.id)) {
                known.insert(e.id);
                out.append(std::move(e));
            }
    };
    UserDefaults& d = *m_deps.defaults;
    // A stamp reads a text without offset as UTC: a day's margin covers any zone.
    const auto day = parseDayKey(firstDay);
    const qint64 since =
        std::min(day ? startOfDayMs(day->addDays(-1), m_deps.clock->timeZone()) : m_recentSince, m_recentSince);
    if (since < m_recentSince)
        add(StoredRows<TimeEntry>::peek(
            [&](const UserDefaults::RowVisitor& visit) { d.readRecentRows(SettingsKeys::timeEntries, since, visit); }));
    bool found = true;
    add(StoredRows<TimeEntry>::peek([&](const UserDefaults::RowVisitor& visit) {
        found = d.readLatestOwnedRows(SettingsKeys::timeEntries, since, visit);
    }));
    if (!found) {
        m_records.ensureWhole();
        return m_records.list<TimeEntry>();
    }
    return out;
}

struct StoreHistory::SpanRead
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

bool StoreHistory::covers(const QString& firstDay, const QString& lastDay) const
{
    if (isWholeRead())
        return true;
    const auto span = stampsOf(firstDay, lastDay, m_deps.clock->timeZone());
    return span && stampsInMemory(span->first, span->second);
}

bool StoreHistory::stampsInMemory(qint64 from, qint64 to) const
{
    if (isWholeRead())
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

bool StoreHistory::wholeInMemory() const
{
    return stampsInMemory(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

void StoreHistory::readDays(const QString& firstDay, const QString& lastDay, bool later)
{
    const auto span = stampsOf(firstDay, lastDay, m_deps.clock->timeZone());
    if (!span) {
        m_records.ensureWhole();
        return;
    }
    readSpan(span->first, span->second, later);
}

void StoreHistory::readWholeLater()
{
    if (!wholeInMemory())
        readSpan(std::numeric_limits<qint64>::min(), m_recentSince, true);
}

void StoreHistory::readSpan(qint64 from, qint64 to, bool later)
{
    const UserDefaults::RowSpanReader reader = m_deps.defaults->spanReader();
    if (!reader) {
        m_records.ensureWhole();
        return;
    }
    to = std::min(to, m_recentSince); // the recent records are in memory
    if (from >= to)
        return;
    const auto read = [reader, from, to] {
        SpanRead r;
        r.entries = StoredRows<TimeEntry>::peek([&](const UserDefaults::RowVisitor& visit) {
            r.ok = reader(SettingsKeys::timeEntries, from, to, visit) && r.ok;
        });
        r.logs = StoredRows<SwitchLog>::peek([&](const UserDefaults::RowVisitor& visit) {
            r.ok = reader(SettingsKeys::switchLogs, from, to, visit) && r.ok;
        });
        return r;
    };
    const quint64 removals = historyRemovals();
    if (!later || from > to - spanDaysReadHere * 24 * 3600 * 1000) {
        addSpan(read(), from, to, removals, false);
        return;
    }
    for (const auto& [a, b] : std::as_const(m_spansReading))
        if (a <= from && to <= b)
            return; // already on its way
    m_spansReading.append({from, to});
    const auto [viewFirst, viewLast] = m_records.viewedSpan();
    const ViewedSpan view(viewFirst, viewLast, m_deps.clock->timeZone());
    QFuture<SpanRead> future =
        runOnPool(m_deps.workers, [read, view, viewKey = viewKeyOf(viewFirst, viewLast, m_deps.clock->timeZone())] {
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
        addSpan(watcher->future().takeResult(), from, to, removals, true);
        Q_EMIT spanRead();
    });
    watcher->setFuture(future);
}

quint64 StoreHistory::historyRemovals() const
{
    return m_records.rows<TimeEntry>().removals() + m_records.rows<SwitchLog>().removals();
}

void StoreHistory::addSpan(SpanRead read, qint64 from, qint64 to, quint64 removals, bool later)
{
    if (isWholeRead())
        return; // read whole meanwhile, or emptied by a sign-out
    if (!read.ok) {
        m_records.ensureWhole();
    } else if (historyRemovals() != removals) {
        // Records went meanwhile that the read may still hold: read again.
        readSpan(from, to, later);
        return;
    } else if (later && m_records.viewedListsCurrent(read.viewKey)) {
        // The viewed lists are those of the records in memory: the read's viewed
        // records go before them, as the records read go before the others.
        const qsizetype entriesBefore = m_records.list<TimeEntry>().size();
        const qsizetype logsBefore = m_records.list<SwitchLog>().size();
        m_records.rows<TimeEntry>().addRead(m_records.list<TimeEntry>(), std::move(read.entries), &read.entriesInView);
        m_records.rows<SwitchLog>().addRead(m_records.list<SwitchLog>(), std::move(read.logs), &read.logsInView);
        m_loadedSpans.append({from, to});
        m_records.recordsJoined(false);
        Q_EMIT viewedRecordsRead(
            marked(m_records.list<TimeEntry>(), m_records.list<TimeEntry>().size() - entriesBefore, read.entriesInView),
            marked(m_records.list<SwitchLog>(), m_records.list<SwitchLog>().size() - logsBefore, read.logsInView));
    } else {
        m_records.rows<TimeEntry>().addRead(m_records.list<TimeEntry>(), std::move(read.entries));
        m_records.rows<SwitchLog>().addRead(m_records.list<SwitchLog>(), std::move(read.logs));
        m_loadedSpans.append({from, to});
        // The records joined before those in memory: indices into the lists moved.
        m_records.recordsJoined(true);
    }
    if (later)
        m_records.recompute();
}

std::optional<qint64> StoreHistory::unreadStartFor(const SyncPullResponse& response,
                                                   const std::optional<DayRange>& range) const
{
    // Without a reader by stamps the merge works on what is in memory, as it can.
    if (isWholeRead() || !m_deps.defaults->spanReader())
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

void StoreHistory::readFor(const SyncPullResponse& response, const std::optional<DayRange>& range)
{
    if (const auto from = unreadStartFor(response, range))
        readSpan(*from, m_recentSince, false);
}

QCoro::Task<> StoreHistory::readForLater(const SyncPullResponse& response, const std::optional<DayRange>& range)
{
    const std::optional<qint64> from = unreadStartFor(response, range);
    if (!from)
        co_return;
    QPointer<StoreHistory> self(this);
    // A read that meets a removal is made again, one that fails reads the whole
    // history: each ends with `spanRead`, until the days are in.
    while (self && !stampsInMemory(*from, m_recentSince)) {
        readSpan(*from, m_recentSince, true);
        if (stampsInMemory(*from, m_recentSince))
            break; // a few days, read on the spot
        co_await qCoro(this, &StoreHistory::spanRead);
    }
}
