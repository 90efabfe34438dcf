/*
 * Keeps the task, history and tag lists in memory, writes their changes to the defaults and
 * derives lookups from them. An operation marks what it changes, which queues rows for writing and
 * notes indices to look at again. saveChanged writes the queued rows inside the caller's group,
 * saveCommitted settles them once that group has ended, and informCommitted then sends the signals
 * held back meanwhile. recompute turns the noted indices into the lookups and the running task.
 * The history may be only partly in memory, so whatever rewrites it as a whole calls ensureWhole
 * first.
 */
#include "store/StoreRecords.h"

#include "platform/Clock.h"
#include "store/DictionaryManager.h"
#include "store/SyncOutbox.h"
#include "store/TimeTick.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedSpan.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

StoreRecords::StoreRecords(const StoreDependencies& deps, Reading reading)
    : m_deps(deps), m_reading(std::move(reading)),
      m_unsaved(std::make_unique<UnsavedChanges>(*deps.clock, [this] { retrySave(); }))
{
}

// Defined here because deleting m_unsaved needs the complete UnsavedChanges type.
StoreRecords::~StoreRecords() = default;

void StoreRecords::start()
{
    if (m_started)
        return;
    // Set before reading begins, so a call made from within the reading returns at once.
    m_started = true;
    m_reading.start();
}

bool StoreRecords::isWholeRead() const
{
    return std::get<StoredRows<TimeEntry>>(m_rows).complete() && std::get<StoredRows<SwitchLog>>(m_rows).complete();
}

void StoreRecords::ensureWhole()
{
    if (isWholeRead())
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
    recordsJoined(true);
    // Emitted directly, not through inform, so it is heard even while a save is open, and after
    // the old indices were dropped.
    Q_EMIT wholeRead();
}

void StoreRecords::recordsJoined(bool indicesMoved)
{
    // Forgotten even when no index moved: a joined record may itself be open.
    m_openEntriesKnown = false;
    if (!indicesMoved)
        return;
    // Indices into the lists moved: what looked at them looks again.
    m_touched.entries.clear();
    m_touched.logs.clear();
    m_touched.rebuild = true;
}

// Announces all four lists as changed but marks no row for writing.
void StoreRecords::reread()
{
    inform(&StoreRecords::tasksChanged);
    inform(&StoreRecords::timeEntriesChanged);
    inform(&StoreRecords::switchLogsChanged);
    inform(&StoreRecords::tagsChanged);
    recordsJoined(true);
}

void StoreRecords::replaceLoadedHistory(QList<TimeEntry> entries, QList<SwitchLog> logs,
                                        const QSet<QString>& removedTaskIds)
{
    // The row bookkeeping compares the old list with the new one, so this must come before the
    // moves below.
    rows<TimeEntry>().replacedPart(m_timeEntries, entries);
    rows<TimeEntry>().removeOwned(removedTaskIds);
    rows<SwitchLog>().replacedPart(m_switchLogs, logs);
    rows<SwitchLog>().removeOwned(removedTaskIds);
    m_timeEntries = std::move(entries);
    m_switchLogs = std::move(logs);
    m_touched.rebuild = true;
    m_openEntriesKnown = false;
    inform(&StoreRecords::timeEntriesChanged);
    inform(&StoreRecords::switchLogsChanged);
}

void StoreRecords::removeRecordsOf(const QString& taskId)
{
    removeLoadedRecords<TimeEntry>([&](const TimeEntry& e) { return e.taskId == taskId; });
    rows<TimeEntry>().removeOwned({taskId});
    removeLoadedRecords<SwitchLog>([&](const SwitchLog& l) { return l.toTaskId == taskId; });
    rows<SwitchLog>().removeOwned({taskId});
}

template <typename Record> bool StoreRecords::save(const QString& key, const QList<Record>& records)
{
    // When `records` is the store's own list, this also completes it, as it is passed by
    // reference. Rewriting from a partly read list would lose the rest.
    ensureWhole();
    StoredRows<Record>& stored = rows<Record>();
    Q_ASSERT(key == stored.collection());
    // Written whole, in one transaction of its own.
    StoredRows<Record> whole(key);
    whole.rewriteAll();
    m_deps.defaults->beginGroup();
    bool ok = whole.write(*m_deps.defaults, records);
    // endGroup stands first in the condition so that the group is closed even after a failed
    // write.
    ok = m_deps.defaults->endGroup() && ok;
    // The rows now hold `records`; when those are not the store's own, the next
    // save writes the store's collection whole again.
    if (&records != &list<Record>() || !ok)
        stored.rewriteAll();
    return ok;
}

// The template's body is visible only here, so other files can link just these four record types.
template bool StoreRecords::save(const QString&, const QList<TaskModel>&);
template bool StoreRecords::save(const QString&, const QList<TimeEntry>&);
template bool StoreRecords::save(const QString&, const QList<SwitchLog>&);
template bool StoreRecords::save(const QString&, const QList<TagModel>&);

// A negative index means the whole collection, any other a single record. The index may equal the
// list's size for a record about to be appended: with 3 tags, createTag marks 3 and then appends
// the tag that gets index 3. Tags add nothing to m_touched when marked singly, because recompute
// rebuilds their lookup each time.
void StoreRecords::markChanged(Collection c, qsizetype index)
{
    // Written whole: every record must be there to be written.
    if (index < 0 && (c == EntriesCollection || c == LogsCollection))
        ensureWhole();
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

bool StoreRecords::saveChanged()
{
    // Taken and cleared before any signal goes out, so a mark made by an observer counts for the
    // next save.
    const quint8 changed = std::exchange(m_changed, 0);
    if (changed & TasksCollection)
        inform(&StoreRecords::tasksChanged);
    if (changed & EntriesCollection)
        inform(&StoreRecords::timeEntriesChanged);
    if (changed & LogsCollection)
        inform(&StoreRecords::switchLogsChanged);
    if (changed & TagsCollection)
        inform(&StoreRecords::tagsChanged);
    UserDefaults& d = *m_deps.defaults;
    bool ok = true;
    // What is written depends on pending(), not on the mask, so rows left over from a failed
    // commit go again although nothing new was marked. `ok` stands last in each line so that one
    // failure does not skip the other collections.
    ok = (!rows<TaskModel>().pending() || rows<TaskModel>().write(d, m_tasks)) && ok;
    ok = (!rows<TimeEntry>().pending() || rows<TimeEntry>().write(d, m_timeEntries)) && ok;
    ok = (!rows<SwitchLog>().pending() || rows<SwitchLog>().write(d, m_switchLogs)) && ok;
    ok = (!rows<TagModel>().pending() || rows<TagModel>().write(d, m_tags)) && ok;
    if (m_deps.dictionary && m_deps.dictionary->saveOwed())
        m_deps.dictionary->save(); // in this group: its end settles it
    return ok;
}

void StoreRecords::saveCommitted(bool ok)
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

void StoreRecords::inform(Notifier signal)
{
    // Outside a save the signal goes out at once. Inside one it waits for the commit and is queued
    // once, however often it is asked for.
    if (m_saveDepth == 0) {
        Q_EMIT(this->*signal)();
        return;
    }
    if (!m_informing.contains(signal))
        m_informing.append(signal);
}

void StoreRecords::informCommitted()
{
    // An observer may start another operation: it informs on its own.
    const QList<Notifier> waiting = std::exchange(m_informing, {});
    // The clock moves before the signals, so their observers already read the new time.
    if (const auto now = std::exchange(m_tickAfterCommit, std::nullopt))
        m_deps.timeTick->setNow(*now);
    for (const Notifier signal : waiting)
        Q_EMIT(this->*signal)();
    Q_EMIT committed();
}

bool StoreRecords::retrySave()
{
    // An operation without changes of its own: its commit writes the rows still pending, and the
    // outcome is read back from m_unsaved.
    SaveScope scope(*this);
    if (m_deps.outbox)
        m_deps.outbox->save();
    scope.commit();
    return m_unsaved->saveError().isEmpty();
}

void StoreRecords::moveClock(const QDateTime& at)
{
    // Several moves within one save leave only the last.
    if (m_saveDepth > 0)
        m_tickAfterCommit = at;
    else
        m_deps.timeTick->setNow(at);
}

// Found by one pass over the history, then kept as entries open and close.
const QList<qsizetype>& StoreRecords::openEntries()
{
    if (!m_openEntriesKnown) {
        m_openEntries.clear();
        for (qsizetype i = 0; i < m_timeEntries.size(); ++i)
            if (!m_timeEntries.at(i).endedAt)
                m_openEntries.append(i);
        m_openEntriesKnown = true;
    }
    // This is the cache itself: entryOpened and entryClosed alter it under a caller that is still
    // iterating.
    return m_openEntries;
}

void StoreRecords::entryOpened(qsizetype index)
{
    // While the list is unknown nothing is added; the next full pass finds the entry.
    if (m_openEntriesKnown)
        m_openEntries.append(index);
}

void StoreRecords::entryClosed(qsizetype index)
{
    m_openEntries.removeOne(index);
    // A copy of the entry as it stands, so its end must be set before this call.
    m_closedNow.append(m_timeEntries.at(index));
}

void StoreRecords::setViewedSpan(const QString& first, const QString& last)
{
    m_viewFirst = first;
    m_viewLast = last;
}

bool StoreRecords::viewedListsCurrent(const QString& viewKey) const
{
    // Nothing waits to be looked at again: the viewed lists match the records in memory.
    return !viewKey.isEmpty() && viewKey == m_derivedViewKey
           && viewKey == viewKeyOf(m_viewFirst, m_viewLast, m_deps.clock->timeZone()) && !m_touched.rebuild
           && m_touched.entries.isEmpty() && m_touched.logs.isEmpty();
}

void StoreRecords::recompute()
{
    // Older days are read by their dates; a long span joins the view once it is read.
    m_reading.readViewed(m_viewFirst, m_viewLast);

    // A new view or a zone change has the viewed days look at everything again.
    const QString viewKey = viewKeyOf(m_viewFirst, m_viewLast, m_deps.clock->timeZone());
    // Taken after readViewed, so anything that marks still belongs to this round, while marks made
    // by listeners of `recomputed` go to the next.
    Touched touched = std::exchange(m_touched, Touched{{}, {}, {}, false});
    touched.rebuild = touched.rebuild || viewKey != m_derivedViewKey;
    m_derivedViewKey = viewKey;

    // Tasks: an operation changes a few; a rebuild reads them all.
    QList<qsizetype>& touchedTasks = touched.tasks;
    std::sort(touchedTasks.begin(), touchedTasks.end());
    touchedTasks.erase(std::unique(touchedTasks.begin(), touchedTasks.end()), touchedTasks.end());
    // Marks may point past the end, as when deleteTag marks the list's size without appending.
    // With 3 tasks, marks 3, 1, 1 sort to 1, 1, 3, shrink to 1, 3 and end as 1.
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
    // Only the previous running task and the touched ones can be first now. If task 5 was running
    // and a touched task 2 runs too, 2 wins.
    if (!touched.rebuild) {
        if (m_activeIndex >= 0 && m_activeIndex < m_tasks.size() && m_tasks[m_activeIndex].isActive)
            active = m_activeIndex;
        for (qsizetype i : std::as_const(touchedTasks))
            if (m_tasks[i].isActive && (active < 0 || i < active))
                active = i;
    }
    // If neither gave a result, a full scan follows: a running task further down may have been
    // passed over while an earlier one ran.
    if (active < 0 || touched.rebuild) {
        active = -1;
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            if (m_tasks[i].isActive) {
                active = i;
                break;
            }
    }
    m_activeIndex = active;
    // A copy: later changes to the task show here only after the next recompute.
    m_activeTask = active >= 0 ? std::optional(m_tasks[active]) : std::nullopt;

    // The viewed lists first: whoever hears of a lookup or the running task finds them made.
    Q_EMIT recomputed(touched);
    // Unlike `recomputed`, these three wait for the commit when a save is open, and they are sent
    // whether or not the value differs.
    inform(&StoreRecords::tasksByIdChanged);
    inform(&StoreRecords::tagsByIdChanged);
    inform(&StoreRecords::activeTaskChanged);
}
