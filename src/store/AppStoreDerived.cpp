#include "store/AppStore.h"

#include "platform/Clock.h"
#include "store/DateUtils.h"
#include "store/ViewedSpan.h"

#include <algorithm>

namespace {

// The viewed records of one collection brought up to date with the records an
// operation touched, in store order. False when that cannot be done without a
// rebuild (a record new to the view that is not among the last ones stored).
template <typename Record, typename StampOf>
bool applyTouched(const QList<Record>& all, QList<Record>& viewed, QList<qsizetype> touched, const ViewedSpan& span,
                  StampOf stampOf)
{
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    while (!touched.isEmpty() && touched.last() >= all.size())
        touched.removeLast();
    // Where the run of touched records that reaches the end of the store begins.
    qsizetype tail = all.size();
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
            if (i < tail)
                return false;
            viewed.append(r);
        }
    }
    return true;
}

} // namespace

QString AppStore::currentViewKey() const
{
    return m_currentDate + QLatin1Char('/') + m_endDate.value_or(QString()) + QLatin1Char('/')
        + QString::fromUtf8(m_deps.clock->timeZone().id());
}

void AppStore::recomputeDerived()
{
    const QTimeZone zone = m_deps.clock->timeZone();
    const ViewedSpan span(m_currentDate, m_endDate.value_or(m_currentDate), zone);
    // Older days are read by their dates; a long span joins the view once it is read.
    const QString lastDay = m_endDate.value_or(m_currentDate);
    if (!historyCovers(m_currentDate, lastDay))
        readHistoryDays(m_currentDate, lastDay, true);

    // An operation touches a few records: only those are looked at again. A new
    // view, a zone change, or records removed or replaced rebuild the lists.
    const QString viewKey = currentViewKey();
    const auto entryStamp = [](const TimeEntry& e) -> QStringView { return e.startedAt; };
    const auto logStamp = [](const SwitchLog& l) -> QStringView { return l.switchedAt; };
    bool rebuild = m_derivedRebuild || viewKey != m_derivedViewKey;
    if (!rebuild)
        rebuild = !applyTouched(m_timeEntries, m_dateEntries, m_derivedEntries, span, entryStamp)
            || !applyTouched(m_switchLogs, m_dateSwitchLogs, m_derivedLogs, span, logStamp);
    if (rebuild) {
        QList<TimeEntry> entries;
        for (const TimeEntry& e : std::as_const(m_timeEntries))
            if (span.contains(e.startedAt))
                entries.append(e);
        m_dateEntries = std::move(entries);

        QList<SwitchLog> logs;
        for (const SwitchLog& l : std::as_const(m_switchLogs))
            if (span.contains(l.switchedAt))
                logs.append(l);
        m_dateSwitchLogs = std::move(logs);
    }
    m_derivedViewKey = viewKey;
    m_derivedRebuild = false;
    m_derivedEntries.clear();
    m_derivedLogs.clear();
    inform(&AppStore::dateEntriesChanged);
    inform(&AppStore::dateSwitchLogsChanged);

    // Tasks: an operation changes a few; a rebuild reads them all.
    QList<qsizetype> touchedTasks = std::exchange(m_derivedTasks, {});
    std::sort(touchedTasks.begin(), touchedTasks.end());
    touchedTasks.erase(std::unique(touchedTasks.begin(), touchedTasks.end()), touchedTasks.end());
    while (!touchedTasks.isEmpty() && touchedTasks.last() >= m_tasks.size())
        touchedTasks.removeLast();
    if (rebuild)
        m_tasksById.rebuild();
    else
        m_tasksById.update(touchedTasks);
    inform(&AppStore::tasksByIdChanged);

    QHash<QString, TagModel> tagsById;
    tagsById.reserve(m_tags.size());
    for (const TagModel& t : std::as_const(m_tags))
        tagsById.insert(t.id, t);
    m_tagsById = std::move(tagsById);
    inform(&AppStore::tagsByIdChanged);

    // The first running task in store order.
    qsizetype active = -1;
    if (!rebuild) {
        if (m_activeIndex >= 0 && m_activeIndex < m_tasks.size() && m_tasks[m_activeIndex].isActive)
            active = m_activeIndex;
        for (qsizetype i : std::as_const(touchedTasks))
            if (m_tasks[i].isActive && (active < 0 || i < active))
                active = i;
    }
    if (active < 0 || rebuild) {
        active = -1;
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            if (m_tasks[i].isActive) {
                active = i;
                break;
            }
    }
    m_activeIndex = active;
    m_activeTask = active >= 0 ? std::optional(m_tasks[active]) : std::nullopt;
    inform(&AppStore::activeTaskChanged);

    QSet<QString> withTime;
    for (const TimeEntry& e : std::as_const(m_dateEntries))
        withTime.insert(e.taskId);
    const bool today = isViewingToday();

    // Which tasks to look at: all of them, or those that can have changed their place.
    QList<qsizetype> candidates;
    if (rebuild) {
        candidates.reserve(m_tasks.size());
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            candidates.append(i);
    } else {
        QSet<qsizetype> seen;
        const auto add = [&](const QString& id) {
            const qsizetype at = m_tasksById.indexOf(id);
            if (at >= 0 && !seen.contains(at)) {
                seen.insert(at);
                candidates.append(at);
            }
        };
        for (const TaskModel& t : std::as_const(m_tasksToShow))
            add(t.id);
        for (qsizetype i : std::as_const(touchedTasks))
            add(m_tasks[i].id);
        for (const QString& id : std::as_const(withTime))
            add(id);
        std::sort(candidates.begin(), candidates.end());
    }

    struct Shown
    {
        const TaskModel* task;
        std::optional<qint64> updated;
    };
    QList<Shown> shown;
    for (qsizetype i : std::as_const(candidates)) {
        const TaskModel& t = m_tasks[i];
        const bool visible = (today && t.status == u"open" && span.notBeforeFirst(t.updatedAt)) || withTime.contains(t.id);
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
    inform(&AppStore::tasksToShowChanged);
}
