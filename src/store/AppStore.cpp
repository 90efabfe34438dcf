#include "store/AppStore.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/AppStoreSaveScope.h"
#include "store/ChangeStream.h"
#include "store/DateUtils.h"
#include "store/DictionaryManager.h"
#include "store/StoreHistory.h"
#include "store/StoreReconciler.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcStore, "pendro.store.save")

AppStore::AppStore(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_reconciler(std::make_unique<StoreReconciler>(*this, m_deps))
{
    Q_ASSERT(deps.defaults && deps.clock && deps.timeTick);
    m_history = std::make_unique<StoreHistory>(*this);
    m_days = std::make_unique<ViewedDays>(*this, *deps.clock);
    connect(m_days.get(), &ViewedDays::spanShown, m_reconciler.get(), &StoreReconciler::startNavPull);
    if (!deps.startLater)
        start();
}

void AppStore::start()
{
    if (m_started)
        return;
    m_started = true;
    load();
    m_liveTicker.start();
    if (m_deps.outbox) {
        // The queue's own saves (the drain's) fail the same way and are shown and retried alike.
        connect(m_deps.outbox, &SyncOutbox::saveFailed, this, [this] { saveCommitted(false); });
        // The outbox may outlive the store: a drop after the store is gone does nothing.
        m_deps.outbox->drain().setOnOpDropped([store = QPointer<AppStore>(this)](const SyncOutbox::Op& op) {
            if (store)
                store->handleDroppedOp(op);
        });
    }
    // So do the dictionary's: its next try rides on the store's.
    if (m_deps.dictionary)
        connect(m_deps.dictionary, &DictionaryManager::saveFailed, this, [this] { saveCommitted(false); });
    m_reconciler->start();
}

AppStore::~AppStore()
{
    if (m_saveRetryTimer)
        m_deps.clock->cancel(m_saveRetryTimer);
    m_reconciler.reset();
    m_days.reset();
}

QString AppStore::todayKey() const
{
    return dayKeyOf(m_deps.clock->now().toMSecsSinceEpoch(), m_deps.clock->timeZone());
}

void AppStore::load()
{
    UserDefaults& d = *m_deps.defaults;
    SharedStrings shared;
    m_tasks = rows<TaskModel>().load(d, shared);
    m_tags = rows<TagModel>().load(d, shared);
    shared.keepIdsOf(m_tasks);
    if (d.boolean(rowStampsKey).value_or(false) && d.boolean(rowOwnersKey).value_or(false)) {
        // The first window needs today and what runs: older records wait until asked for.
        const QTimeZone zone = m_deps.clock->timeZone();
        const QDate today = m_deps.clock->now().toTimeZone(zone).date();
        m_recentSince = startOfDayMs(today.addDays(-historyMarginDays), zone);
        m_history->forgetSpans();
        m_timeEntries = rows<TimeEntry>().loadRecent(d, m_recentSince, shared);
        m_switchLogs = rows<SwitchLog>().loadRecent(d, m_recentSince, shared);
    } else {
        m_timeEntries = rows<TimeEntry>().load(d, shared);
        m_switchLogs = rows<SwitchLog>().load(d, shared);
        stampRows();
    }
    const qsizetype keptWithTasks = keepRecordsOfUnreadTasksAside();
    // The former layout's large values are gone: their space goes back, once.
    if (rows<TaskModel>().migrated() || rows<TimeEntry>().migrated() || rows<SwitchLog>().migrated())
        m_deps.defaults->compact();
    inform(&AppStore::tasksChanged);
    inform(&AppStore::timeEntriesChanged);
    inform(&AppStore::switchLogsChanged);
    inform(&AppStore::tagsChanged);
    m_touched.rebuild = true;
    m_openEntriesKnown = false;
    recomputeDerived();
    m_history->noteKeptAside(keptWithTasks);
}

// The entries and switch records of a task that could not be read would show
// without it: they go aside with it (each collection's kept-aside rows), until a
// task of that id can be read again. Tasks kept aside at an earlier start count too.
qsizetype AppStore::keepRecordsOfUnreadTasksAside()
{
    UserDefaults& d = *m_deps.defaults;
    QStringList unread;
    d.readRows(rows<TaskModel>().unreadableCollection(), [&](const QString& id, QByteArrayView) { unread << id; });
    if (unread.isEmpty())
        return 0;
    QSet<QString> known;
    for (const TaskModel& t : std::as_const(m_tasks))
        known.insert(t.id);
    QSet<QString> owners;
    qsizetype moved = 0;
    d.beginGroup();
    bool ok = true;
    for (const QString& id : std::as_const(unread)) {
        if (known.contains(id))
            continue;
        owners.insert(id);
        for (const auto& [from, to] : {std::pair(entriesKey, rows<TimeEntry>().unreadableCollection()),
                                       std::pair(logsKey, rows<SwitchLog>().unreadableCollection())}) {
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
    m_timeEntries.removeIf([&](const TimeEntry& e) { return owned(e.taskId); });
    m_switchLogs.removeIf([&](const SwitchLog& l) { return owned(l.toTaskId); });
    if (moved > 0)
        qCWarning(lcStore) << "kept" << moved << "records of unreadable tasks aside with them";
    return moved;
}

// Rows written before they carried their place in time and their task get them,
// once, in one transaction: until it commits, every start reads the whole history.
void AppStore::stampRows()
{
    UserDefaults& d = *m_deps.defaults;
    d.beginGroup();
    bool ok = rows<TimeEntry>().stampAll(d, m_timeEntries);
    ok = ok && rows<SwitchLog>().stampAll(d, m_switchLogs);
    ok = ok && d.setBool(rowStampsKey, true) && d.setBool(rowOwnersKey, true);
    if (!d.endGroup() || !ok)
        qCWarning(lcStore) << "could not stamp the stored records; the next start reads them all again";
}

void AppStore::ensureHistory()
{
    if (isHistoryLoaded())
        return;
    QElapsedTimer timer;
    timer.start();
    // The texts of the records in memory are those the rest shares.
    SharedStrings shared;
    shared.keepIdsOf(m_tasks);
    for (TimeEntry& e : m_timeEntries)
        shareStrings(e, shared);
    for (SwitchLog& l : m_switchLogs)
        shareStrings(l, shared);
    rows<TimeEntry>().loadRest(*m_deps.defaults, m_timeEntries, shared);
    rows<SwitchLog>().loadRest(*m_deps.defaults, m_switchLogs, shared);
    qCInfo(lcStore).nospace() << "read the whole history: " << m_timeEntries.size() << " entries, "
                              << m_switchLogs.size() << " switch records in " << timer.elapsed() << " ms";
    // Indices into the lists moved: what looked at them looks again.
    m_touched.entries.clear();
    m_touched.logs.clear();
    m_touched.rebuild = true;
    m_openEntriesKnown = false;
    m_history->noteKeptAside();
}

void AppStore::readViewedHistory()
{
    if (!m_history->covers(m_viewFirst, m_viewLast))
        m_history->readDays(m_viewFirst, m_viewLast, true);
}

bool AppStore::readHistoryFor(const SyncPullResponse& response, const std::optional<DayRange>& range,
                              const QString& first, const QString& last)
{
    m_history->readFor(response, range);
    return !isHistoryLoaded() && m_history->covers(first, last);
}

const QList<TimeEntry>& AppStore::timeEntries() const
{
    const_cast<AppStore*>(this)->ensureHistory();
    return m_timeEntries;
}

const QList<SwitchLog>& AppStore::switchLogs() const
{
    const_cast<AppStore*>(this)->ensureHistory();
    return m_switchLogs;
}

template <typename Record> bool AppStore::save(const QString& key, const QList<Record>& records)
{
    ensureHistory();
    StoredRows<Record>& stored = rows<Record>();
    Q_ASSERT(key == stored.collection());
    // Written whole, in one transaction of its own.
    StoredRows<Record> whole(key);
    whole.rewriteAll();
    m_deps.defaults->beginGroup();
    bool ok = whole.write(*m_deps.defaults, records);
    ok = m_deps.defaults->endGroup() && ok;
    // The rows now hold `records`; when those are not the store's own, the next
    // save writes the store's collection whole again.
    const void* list = &records;
    const bool own = list == &m_tasks || list == &m_timeEntries || list == &m_switchLogs || list == &m_tags;
    if (!own || !ok)
        stored.rewriteAll();
    return ok;
}

template bool AppStore::save(const QString&, const QList<TaskModel>&);
template bool AppStore::save(const QString&, const QList<TimeEntry>&);
template bool AppStore::save(const QString&, const QList<SwitchLog>&);
template bool AppStore::save(const QString&, const QList<TagModel>&);

void AppStore::markChanged(Collection c, qsizetype index)
{
    // Written whole: every record must be there to be written.
    if (index < 0 && (c == EntriesCollection || c == LogsCollection))
        ensureHistory();
    m_changed |= c;
    if (c == TasksCollection)
        m_tasksById.invalidate();
    if (index < 0)
        m_touched.rebuild = true, m_openEntriesKnown = false;
    else if (c == EntriesCollection)
        m_touched.entries.append(index);
    else if (c == TasksCollection)
        m_touched.tasks.append(index);
    else if (c == LogsCollection)
        m_touched.logs.append(index);
    const auto mark = [index](auto& stored) {
        if (index < 0)
            stored.rewriteAll();
        else
            stored.touch(index);
    };
    switch (c) {
    case TasksCollection: mark(rows<TaskModel>()); break;
    case EntriesCollection: mark(rows<TimeEntry>()); break;
    case LogsCollection: mark(rows<SwitchLog>()); break;
    case TagsCollection: mark(rows<TagModel>()); break;
    }
}

bool AppStore::saveChanged()
{
    const quint8 changed = std::exchange(m_changed, 0);
    if (changed & TasksCollection)
        inform(&AppStore::tasksChanged);
    if (changed & EntriesCollection)
        inform(&AppStore::timeEntriesChanged);
    if (changed & LogsCollection)
        inform(&AppStore::switchLogsChanged);
    if (changed & TagsCollection)
        inform(&AppStore::tagsChanged);
    UserDefaults& d = *m_deps.defaults;
    bool ok = true;
    ok = (!rows<TaskModel>().pending() || rows<TaskModel>().write(d, m_tasks)) && ok;
    ok = (!rows<TimeEntry>().pending() || rows<TimeEntry>().write(d, m_timeEntries)) && ok;
    ok = (!rows<SwitchLog>().pending() || rows<SwitchLog>().write(d, m_switchLogs)) && ok;
    ok = (!rows<TagModel>().pending() || rows<TagModel>().write(d, m_tags)) && ok;
    if (m_deps.dictionary && m_deps.dictionary->saveOwed())
        m_deps.dictionary->save(); // in this group: its end settles it
    return ok;
}

// A failed save keeps the changes pending in memory; the user is told, and the
// save is tried again until it succeeds.
void AppStore::saveCommitted(bool ok)
{
    // Until the dictionary's value is written too, the user's latest changes are not all saved.
    if (ok) {
        rows<TaskModel>().committed();
        rows<TimeEntry>().committed();
        rows<SwitchLog>().committed();
        rows<TagModel>().committed();
    }
    const bool dictionaryOwed = m_deps.dictionary && m_deps.dictionary->saveOwed();
    if (!ok || dictionaryOwed) {
        qCWarning(lcStore) << "a save did not reach the disk; the changes are kept in memory and retried";
        if (m_saveError != saveFailedMessage) {
            m_saveError = saveFailedMessage;
            Q_EMIT saveErrorChanged();
        }
        if (!m_saveRetryTimer)
            m_saveRetryTimer = m_deps.clock->schedule(std::chrono::seconds(5), this, [this] {
                m_saveRetryTimer = 0;
                retrySave();
            });
        return;
    }
    if (!m_saveError.isEmpty()) {
        m_saveError.clear();
        Q_EMIT saveErrorChanged();
    }
    if (!m_notYetSaved.isEmpty()) {
        m_notYetSaved.clear();
        Q_EMIT notYetSavedChanged();
    }
}

void AppStore::inform(Notifier signal)
{
    if (m_saveDepth == 0) {
        Q_EMIT(this->*signal)();
        return;
    }
    if (!m_informing.contains(signal))
        m_informing.append(signal);
}

void AppStore::informCommitted()
{
    // An observer may start another operation: it informs on its own.
    const QList<Notifier> waiting = std::exchange(m_informing, {});
    if (const auto now = std::exchange(m_tickAfterCommit, std::nullopt))
        m_deps.timeTick->setNow(*now);
    for (const Notifier signal : waiting)
        Q_EMIT(this->*signal)();
    Q_EMIT committed();
}

bool AppStore::retrySave()
{
    SaveScope scope(*this);
    if (m_deps.outbox)
        m_deps.outbox->save();
    scope.commit();
    return m_saveError.isEmpty();
}
