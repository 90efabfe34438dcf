/*
 * Keeps the viewed day or range with its project filter, and derives from the store's records the
 * entries, switch logs and tasks to show for it. Navigation sets the span through setCurrentDate
 * and setEndDate and then asks the store to recompute; StoreRecords::recomputed leads to
 * recompute, which patches or rebuilds the lists. Change signals pass through inform, which holds
 * them back during a store operation until StoreRecords::committed. activityLog stands apart: it
 * follows a task's continuation chain through the whole history, whatever days are viewed.
 */
#include "store/ViewedDays.h"

#include "platform/Clock.h"
#include "store/DateUtils.h"
#include "store/StoreHistory.h"
#include "store/SyncRollback.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedSpan.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNavigation, "pendro.store.navigation", QtInfoMsg)

namespace {

bool isDayKey(const QString& key)
{
    return parseDayKey(key).has_value();
}

// The viewed records of one collection brought up to date with the records an
// operation touched, in store order. False when that cannot be done without a
// rebuild (a record new to the view that is not among the last ones stored).
template <typename Record, typename StampOf>
bool applyTouched(const QList<Record>& all, QList<Record>& viewed, QList<qsizetype> touched, const ViewedSpan& span,
                  StampOf stampOf)
{
    // Sorted and without repeats, so records are appended in store order and the tail can be found
    // from the back.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    while (!touched.isEmpty() && touched.last() >= all.size())
        touched.removeLast();
    // Where the run of touched records that reaches the end of the store begins.
    qsizetype tail = all.size();
    // With 10 records and 3, 8 and 9 touched, tail goes 10, 9, 8 and stops at 3, since 3 is not 7.
    for (qsizetype k = touched.size() - 1; k >= 0 && touched[k] == tail - 1; --k)
        tail = touched[k];
    for (qsizetype i : std::as_const(touched)) {
        const Record& r = all[i];
        const bool in = span.contains(stampOf(r));
        const auto at = std::find_if(viewed.begin(), viewed.end(), [&](const Record& v) { return v.id == r.id; });
        if (at != viewed.end()) {
            if (in)
                *at = r;
            else
                viewed.erase(at);
        } else if (in) {
            // Untouched records stored after this one may already be in the view, so appending
            // could break store order.
            if (i < tail)
                return false;
            viewed.append(r);
        }
    }
    return true;
}

template <typename Record> QList<Record> joined(const QList<Record>& first, QList<Record> rest)
{
    QList<Record> out;
    out.reserve(first.size() + rest.size());
    out.append(first);
    out.append(std::move(rest));
    return out;
}

} // namespace

ViewedDays::ViewedDays(AppStore& records, Clock& clock) : m_records(records), m_clock(clock)
{
    m_currentDate = m_records.todayKey();
    m_records.setViewedSpan(m_currentDate, m_currentDate);
    connect(&m_records.records(), &StoreRecords::recomputed, this, &ViewedDays::recompute);
    connect(&m_records.records(), &StoreRecords::committed, this, &ViewedDays::informCommitted);
    connect(&m_records.lifecycle(), &TaskLifecycle::todayWanted, this, &ViewedDays::showToday);
    connect(&m_records.rollback(), &SyncRollback::signedOut, this, &ViewedDays::reset);
    connect(&m_records.history(), &StoreHistory::viewedRecordsRead, this, &ViewedDays::takeViewedFirst);
}

bool ViewedDays::isViewingToday() const
{
    return m_currentDate == m_records.todayKey();
}

void ViewedDays::setProjectFilter(const ProjectFilter& filter)
{
    m_projectFilter = filter;
    // Forces the next recompute to look at the whole task list: a wider filter can let in tasks
    // that were neither shown nor touched.
    m_filterChanged = true;
    inform(&ViewedDays::projectFilterChanged);
}

void ViewedDays::setCurrentDate(const QString& v)
{
    m_currentDate = v;
    m_records.setViewedSpan(m_currentDate, m_endDate.value_or(m_currentDate));
    inform(&ViewedDays::currentDateChanged);
}

void ViewedDays::setEndDate(const std::optional<QString>& v)
{
    m_endDate = v;
    m_records.setViewedSpan(m_currentDate, m_endDate.value_or(m_currentDate));
    inform(&ViewedDays::endDateChanged);
}

void ViewedDays::inform(Notifier signal)
{
    // Outside an operation the signal goes out at once; inside, it waits in m_informing, listed
    // once however often it is raised, so listeners do not see a half-changed state.
    if (!m_records.inOperation()) {
        Q_EMIT(this->*signal)();
        return;
    }
    if (!m_informing.contains(signal))
        m_informing.append(signal);
}

void ViewedDays::informCommitted()
{
    // The list is emptied before the first signal, so one raised by a listener queues afresh and
    // does not disturb this loop.
    const QList<Notifier> waiting = std::exchange(m_informing, {});
    for (const Notifier signal : waiting)
        Q_EMIT(this->*signal)();
}

// ---- navigation ----

void ViewedDays::stepDay(int days)
{
    m_records.start();
    // From a range, the step is taken from its first day.
    goToDay(shiftDayKey(m_currentDate, days));
}

// A key that is no day is logged and a day after today is passed over; either way the view stays
// as it was. The comparison with today is one of text, so it relies on day keys sorting like their
// dates.
void ViewedDays::goToDay(const QString& day)
{
    m_records.start();
    if (!isDayKey(day)) {
        qCWarning(lcNavigation) << "not a day:" << day;
        return;
    }
    if (day > m_records.todayKey())
        return;
    setEndDate(std::nullopt);
    setCurrentDate(day);
    m_records.recomputeDerived();
    Q_EMIT spanShown(day, day);
}

void ViewedDays::setRange(const QString& from, const QString& to)
{
    m_records.start();
    if (!isDayKey(from) || !isDayKey(to)) {
        qCWarning(lcNavigation) << "not a range of days:" << from << to;
        return;
    }
    // Both ends are cut off at today, so even two future days give no range beyond it.
    const QString today = m_records.todayKey();
    // The ends may come in either order. If today is the 10th, the 12th and the 8th give 8 to 10,
    // and the 12th and the 14th give 10 to 10.
    const QString first = qMin(qMin(from, to), today);
    const QString last = qMin(qMax(from, to), today);
    setCurrentDate(first);
    setEndDate(last);
    m_records.recomputeDerived();
    Q_EMIT spanShown(first, last);
}

// Starting or resuming a task shows today (inside the operation: its recompute follows).
void ViewedDays::showToday()
{
    // A range that starts today still has an end to drop, so being on today is not enough to
    // return.
    if (isViewingToday() && !m_endDate)
        return;
    setCurrentDate(m_records.todayKey());
    setEndDate(std::nullopt);
    Q_EMIT spanShown(m_currentDate, m_currentDate);
}

// Signed out: today, every project; the records' recompute follows.
void ViewedDays::reset()
{
    m_projectFilter = ProjectFilter::all();
    m_filterChanged = true;
    inform(&ViewedDays::projectFilterChanged);
    setCurrentDate(m_records.todayKey());
    setEndDate(std::nullopt);
}

// ---- the derived lists ----

void ViewedDays::takeViewedFirst(const QList<TimeEntry>& entries, const QList<SwitchLog>& logs)
{
    m_dateEntries = joined(entries, std::move(m_dateEntries));
    m_dateSwitchLogs = joined(logs, std::move(m_dateSwitchLogs));
}

// Works in two stages, because a task can be visible through its time in the view: first
// m_dateEntries and m_dateSwitchLogs, then m_tasksToShow with the help of the entries.
void ViewedDays::recompute(const StoreRecords::Touched& touched)
{
    const QTimeZone zone = m_clock.timeZone();
    const ViewedSpan span(m_currentDate, m_endDate.value_or(m_currentDate), zone);
    const QList<TimeEntry>& allEntries = m_records.loadedTimeEntries();
    const QList<SwitchLog>& allLogs = m_records.loadedSwitchLogs();
    const QList<TaskModel>& tasks = m_records.tasks();

    // An operation touches a few records: only those are looked at again. A new
    // view, a zone change, or records removed or replaced rebuild the lists.
    const auto entryStamp = [](const TimeEntry& e) -> QStringView { return e.startedAt; };
    const auto logStamp = [](const SwitchLog& l) -> QStringView { return l.switchedAt; };
    bool rebuild = touched.rebuild || std::exchange(m_filterChanged, false);
    // If patching fails midway, the half-patched lists do not matter: the rebuild below replaces
    // both. A failure on the entries skips the logs.
    if (!rebuild)
        rebuild = !applyTouched(allEntries, m_dateEntries, touched.entries, span, entryStamp)
                  || !applyTouched(allLogs, m_dateSwitchLogs, touched.logs, span, logStamp);
    if (rebuild) {
        QList<TimeEntry> entries;
        for (const TimeEntry& e : allEntries)
            if (span.contains(e.startedAt))
                entries.append(e);
        m_dateEntries = std::move(entries);

        QList<SwitchLog> logs;
        for (const SwitchLog& l : allLogs)
            if (span.contains(l.switchedAt))
                logs.append(l);
        m_dateSwitchLogs = std::move(logs);
    }
    inform(&ViewedDays::dateEntriesChanged);
    inform(&ViewedDays::dateSwitchLogsChanged);

    QSet<QString> withTime;
    for (const TimeEntry& e : std::as_const(m_dateEntries))
        withTime.insert(e.taskId);
    const bool today = isViewingToday();

    // Which tasks to look at: all of them, or those that can have changed their place.
    QList<qsizetype> candidates;
    if (rebuild) {
        candidates.reserve(tasks.size());
        for (qsizetype i = 0; i < tasks.size(); ++i)
            candidates.append(i);
    } else {
        // Candidates are the tasks shown so far, the touched ones and those with time in the view.
        // Another task was hidden before, has not changed and has no time here, so it stays
        // hidden. Going through the id drops tasks that are gone and gives one position to tasks
        // sharing an id.
        QSet<qsizetype> seen;
        const TasksById& byId = m_records.tasksById();
        const auto add = [&](const QString& id) {
            const qsizetype at = byId.indexOf(id);
            if (at >= 0 && !seen.contains(at)) {
                seen.insert(at);
                candidates.append(at);
            }
        };
        for (const TaskModel& t : std::as_const(m_tasksToShow))
            add(t.id);
        for (qsizetype i : touched.tasks)
            if (i < tasks.size())
                add(tasks[i].id);
        for (const QString& id : std::as_const(withTime))
            add(id);
        // Back in store order, so that the stable sort below breaks ties as after a rebuild.
        std::sort(candidates.begin(), candidates.end());
    }

    // Points into the store's list and is copied out before the method ends; the parsed time is
    // kept so that sorting does not parse again at each comparison.
    struct Shown
    {
        const TaskModel* task;
        std::optional<qint64> updated;
    };
    QList<Shown> shown;
    for (qsizetype i : std::as_const(candidates)) {
        const TaskModel& t = tasks[i];
        // Two ways in: an open task when the view starts today, provided span.notBeforeFirst
        // accepts its updatedAt, or a task of whatever status with an entry in the view. A closed
        // task therefore shows through its time alone.
        const bool visible =
            (today && t.status == u"open" && span.notBeforeFirst(t.updatedAt)) || withTime.contains(t.id);
        if (visible && m_projectFilter.passes(t))
            shown.append({&t, parseTimestampMs(t.updatedAt, zone)});
    }
    // Running first; then the later updatedAt first (by instant; by text when one does not parse).
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        if (a.task->isActive != b.task->isActive)
            return a.task->isActive;
        if (a.updated && b.updated)
            return *a.updated > *b.updated;
        return a.task->updatedAt.compare(b.task->updatedAt) > 0;
    });
    QList<TaskModel> toShow;
    toShow.reserve(shown.size());
    for (const Shown& s : std::as_const(shown))
        toShow.append(*s.task);
    m_tasksToShow = std::move(toShow);
    inform(&ViewedDays::tasksToShowChanged);
}

// ---- totals ----

QHash<QString, QString> ViewedDays::successorMap() const
{
    // A later continuation of the same task replaces an earlier one.
    QHash<QString, QString> next;
    for (const TaskModel& t : m_records.tasks())
        if (t.previousTaskId)
            next.insert(*t.previousTaskId, t.id);
    return next;
}

QList<TaskLogEntry> ViewedDays::activityLog(const QString& taskId)
{
    // A chain's records lie anywhere in the history.
    if (!m_records.history().wholeInMemory()) {
        // Checked again after the request, in case the history is there at once. Otherwise the
        // empty list means not read yet, not a task without a log.
        m_records.history().readWholeLater();
        if (!m_records.history().wholeInMemory())
            return {};
    }
    const QHash<QString, QString> next = successorMap();
    const TasksById& byId = m_records.tasksById();
    QSet<QString> visited; // a cycle of previousTaskId links ends the walk
    QList<TaskModel> chain;

    // Walks back through previousTaskId and prepends, so the oldest comes first. For A, B, C
    // continued in that order and B asked for, this gives A, B and the walk below appends C.
    for (std::optional<QString> id = taskId; id && !visited.contains(*id);) {
        const TaskModel* found = byId.find(*id);
        if (!found)
            break;
        visited.insert(*id);
        chain.prepend(*found);
        id = found->previousTaskId;
    }
    // visited is shared with the walk back, so a successor already in the chain ends this one.
    for (auto it = next.constFind(taskId); it != next.cend() && !visited.contains(*it); it = next.constFind(*it)) {
        const TaskModel* found = byId.find(*it);
        if (!found)
            break;
        visited.insert(*it);
        chain.append(*found);
    }

    const QTimeZone zone = m_clock.timeZone();
    QList<TaskLogEntry> rows;
    rows.reserve(chain.size());
    for (const TaskModel& task : std::as_const(chain)) {
        TaskLogEntry row;
        row.task = task;
        row.date = dayKeyOfTimestamp(task.createdAt, zone);
        for (const TimeEntry& e : m_records.loadedTimeEntries())
            if (e.taskId == task.id)
                row.totalMs += elapsedMs(e, m_clock.now(), zone);
        // A switch between two tasks of the chain counts in both rows, but a record adds at most
        // one to a row.
        for (const SwitchLog& l : m_records.loadedSwitchLogs())
            if (l.toTaskId == task.id || (l.fromTaskId && *l.fromTaskId == task.id))
                ++row.switchCount;
        rows.append(row);
    }
    return rows;
}
