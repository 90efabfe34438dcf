#include "store/AppStore.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/AppStoreSaveScope.h"
#include "store/ChangeStream.h"
#include "store/DateUtils.h"
#include "store/DictionaryManager.h"
#include "store/StoreHistory.h"
#include "store/StoreMerge.h"
#include "store/StoreProjects.h"
#include "store/StoreReconciler.h"
#include "store/SyncRollback.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedDays.h"
#include "store/ViewedSpan.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcStore, "pendro.store.save")

AppStore::AppStore(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_reconciler(std::make_unique<StoreReconciler>(*this, m_deps))
{
    Q_ASSERT(deps.defaults && deps.clock && deps.timeTick);
    m_unsaved = std::make_unique<UnsavedChanges>(*deps.clock, [this] { retrySave(); });
    m_history = std::make_unique<StoreHistory>(*this);
    m_lifecycle = std::make_unique<TaskLifecycle>(*this);
    m_projects = std::make_unique<StoreProjects>(*this);
    m_merge = std::make_unique<StoreMerge>(*this);
    m_rollback = std::make_unique<SyncRollback>(*this);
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
    m_history->load();
    m_liveTicker.start();
    if (m_deps.outbox) {
        // The queue's own saves (the drain's) fail the same way and are shown and retried alike.
        connect(m_deps.outbox, &SyncOutbox::saveFailed, this, [this] { saveCommitted(false); });
        // The outbox may outlive the store: a drop after the store is gone does nothing.
        m_deps.outbox->drain().setOnOpDropped([store = QPointer<AppStore>(this)](const SyncOutbox::Op& op) {
            if (store)
                store->rollback().handleDroppedOp(op);
        });
    }
    // So do the dictionary's: its next try rides on the store's.
    if (m_deps.dictionary)
        connect(m_deps.dictionary, &DictionaryManager::saveFailed, this, [this] { saveCommitted(false); });
    m_reconciler->start();
}

AppStore::~AppStore()
{
    m_reconciler.reset();
    m_days.reset();
}

QString AppStore::todayKey() const
{
    return dayKeyOf(m_deps.clock->now().toMSecsSinceEpoch(), m_deps.clock->timeZone());
}

void AppStore::ensureHistory()
{
    if (m_history->isWholeRead())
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

// The entries and switch records in memory replaced by a merge's, the history
// not read staying as stored but for the records of removed tasks.
void AppStore::replaceLoadedHistory(QList<TimeEntry> entries, QList<SwitchLog> logs,
                                    const QSet<QString>& removedTaskIds)
{
    rows<TimeEntry>().replacedPart(m_timeEntries, entries);
    rows<TimeEntry>().removeOwned(removedTaskIds);
    rows<SwitchLog>().replacedPart(m_switchLogs, logs);
    rows<SwitchLog>().removeOwned(removedTaskIds);
    m_timeEntries = std::move(entries);
    m_switchLogs = std::move(logs);
    m_touched.rebuild = true;
    m_openEntriesKnown = false;
    inform(&AppStore::timeEntriesChanged);
    inform(&AppStore::switchLogsChanged);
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
    m_unsaved->settled(ok && !dictionaryOwed);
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
    return m_unsaved->saveError().isEmpty();
}

void AppStore::setViewedSpan(const QString& first, const QString& last)
{
    m_viewFirst = first;
    m_viewLast = last;
}

void AppStore::recomputeDerived()
{
    // Older days are read by their dates; a long span joins the view once it is read.
    if (!m_history->covers(m_viewFirst, m_viewLast))
        m_history->readDays(m_viewFirst, m_viewLast, true);

    // A new view or a zone change has the viewed days look at everything again.
    const QString viewKey = viewKeyOf(m_viewFirst, m_viewLast, m_deps.clock->timeZone());
    Touched touched = std::exchange(m_touched, Touched{{}, {}, {}, false});
    touched.rebuild = touched.rebuild || viewKey != m_derivedViewKey;
    m_derivedViewKey = viewKey;

    // Tasks: an operation changes a few; a rebuild reads them all.
    QList<qsizetype>& touchedTasks = touched.tasks;
    std::sort(touchedTasks.begin(), touchedTasks.end());
    touchedTasks.erase(std::unique(touchedTasks.begin(), touchedTasks.end()), touchedTasks.end());
    while (!touchedTasks.isEmpty() && touchedTasks.last() >= m_tasks.size())
        touchedTasks.removeLast();
    if (touched.rebuild)
        m_tasksById.rebuild();
    else
        m_tasksById.update(touchedTasks);

    QHash<QString, TagModel> tagsById;
    tagsById.reserve(m_tags.size());
    for (const TagModel& t : std::as_const(m_tags))
        tagsById.insert(t.id, t);
    m_tagsById = std::move(tagsById);

    // The first running task in store order.
    qsizetype active = -1;
    if (!touched.rebuild) {
        if (m_activeIndex >= 0 && m_activeIndex < m_tasks.size() && m_tasks[m_activeIndex].isActive)
            active = m_activeIndex;
        for (qsizetype i : std::as_const(touchedTasks))
            if (m_tasks[i].isActive && (active < 0 || i < active))
                active = i;
    }
    if (active < 0 || touched.rebuild) {
        active = -1;
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            if (m_tasks[i].isActive) {
                active = i;
                break;
            }
    }
    m_activeIndex = active;
    m_activeTask = active >= 0 ? std::optional(m_tasks[active]) : std::nullopt;

    // The viewed lists first: whoever hears of a lookup or the running task finds them made.
    Q_EMIT recomputed(touched);
    inform(&AppStore::tasksByIdChanged);
    inform(&AppStore::tagsByIdChanged);
    inform(&AppStore::activeTaskChanged);
}
