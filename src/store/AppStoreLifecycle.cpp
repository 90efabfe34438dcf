// The task lifecycle: start, switch (resume), stop, complete, delete, and the
// reason of a switch. Every operation runs in one fixed order: its guard (nothing
// at all happens when it fails), the change-stream suppression, the records, the
// view, the recompute, and last the outbox operations in the order the backend
// relies on (a task's PATCH before the PATCHes of the entries closed with it, both
// before the creations). The records and the outbox operations reach the disk in
// one transaction: a change is never stored without being queued.

#include "store/AppStore.h"

#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "store/AppStoreSaveScope.h"
#include "store/DateUtils.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "store/TextLimits.h"
#include "store/TimeTick.h"

#include <QJsonObject>
#include <QUrl>

namespace {

QSet<QString> idsOf(const QList<TaskModel>& tasks)
{
    QSet<QString> ids;
    for (const TaskModel& t : tasks)
        ids.insert(t.id);
    return ids;
}

QList<TaskModel> tasksWithIds(const QList<TaskModel>& tasks, const QSet<QString>& ids)
{
    QList<TaskModel> result;
    for (const TaskModel& t : tasks)
        if (ids.contains(t.id))
            result.append(t);
    return result;
}

} // namespace

// The server's echo of this change must not start a pull while it is being sent.
void AppStore::suppressStream()
{
    if (m_deps.suppression)
        m_deps.suppression->suppressFor(std::chrono::seconds(8));
}

// The outbox operations of one change reach its file in one write.
std::optional<SyncOutbox::Batch> AppStore::outboxBatch()
{
    if (!m_deps.outbox)
        return std::nullopt;
    return std::optional<SyncOutbox::Batch>(std::in_place, *m_deps.outbox);
}

QString AppStore::timestampNow() const
{
    return isoTimestamp(m_deps.clock->now());
}

// A running total must not count from a clock value older than the start (it
// would show negative until the next tick), so the shared clock moves to the
// start as soon as the start is committed (every running total redraws then).
void AppStore::startRunningClock(const QString& startedAt)
{
    if (const auto ms = parseTimestampMs(startedAt, m_deps.clock->timeZone())) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms, QTimeZone::utc());
        if (m_saveDepth > 0)
            m_tickAfterCommit = at;
        else
            m_deps.timeTick->setNow(at);
    }
}

TimeEntry AppStore::newTimeEntry(const QString& taskId, const QString& startedAt) const
{
    TimeEntry entry;
    entry.id = newRecordId();
    entry.taskId = taskId;
    entry.startedAt = startedAt;
    entry.createdAt = timestampNow(); // a reading of its own, as the backend expects
    return entry;
}

void AppStore::enqueueEntryClose(const TimeEntry& entry)
{
    if (!m_deps.outbox)
        return;
    const QJsonObject body = JsonFields::body(entry, {&entry.endedAt, &entry.durationMs});
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(entry.id));
    m_deps.outbox->enqueue(QStringLiteral("PATCH"), QStringLiteral("/time-entries/") + segment, body, entry.id);
}

// A start and a switch share their middle: whatever runs stops (its entries
// close), and the task that now runs gets a new open entry and a switch record.
AppStore::Handover AppStore::stopRunningTasks(const QString& now)
{
    Handover h;
    h.now = now;
    const QSet<QString> runningIds = idsOf(activeTasks());
    h.from = deactivateAll(now);
    h.stopped = tasksWithIds(m_tasks, runningIds);
    return h;
}

void AppStore::openRun(Handover& h, const QString& taskId, const std::optional<QString>& from)
{
    h.entry = newTimeEntry(taskId, h.now);
    markChanged(EntriesCollection, m_timeEntries.size());
    if (m_openEntriesKnown)
        m_openEntries.append(m_timeEntries.size());
    m_timeEntries.append(h.entry);

    h.log.id = newRecordId();
    h.log.fromTaskId = from;
    h.log.toTaskId = taskId;
    h.log.switchedAt = h.now;
    h.log.source = QStringLiteral("manual");
    markChanged(LogsCollection, m_switchLogs.size());
    m_switchLogs.append(h.log);
}

// After the derived lists: the clock, then the stopped tasks' PATCHes and their
// entries' closings, which the backend must see before the new run.
void AppStore::finishHandover(const Handover& h)
{
    startRunningClock(h.now);
    const QList<TimeEntry> closed = closedNow(h.stopped);
    if (m_deps.sync)
        for (const TaskModel& t : h.stopped)
            m_deps.sync->updateTask(t, SyncService::TaskField::IsActive);
    for (const TimeEntry& e : closed)
        enqueueEntryClose(e);
}

std::optional<QString> AppStore::startTask(const QString& rawTitle)
{
    start();
    const QString title = cleanTypedText(rawTitle);
    if (title.isEmpty())
        return std::nullopt;
    // The same title again while the task it started is not yet saved (a full
    // disk): that task is saved again, not started a second time.
    for (const TaskModel& t : std::as_const(m_tasks))
        if (m_notYetSaved.contains(t.id) && t.title == title) {
            const QString id = t.id;
            retrySave();
            return id;
        }

    suppressStream();
    TaskModel task;
    Handover h;
    saveRecomputeQueue(
        [&] {
            h = stopRunningTasks(timestampNow());

            task.id = newRecordId();
            task.title = title;
            task.status = QStringLiteral("open");
            task.isActive = true;
            task.createdAt = h.now;
            task.updatedAt = h.now;
            task.sortOrder = m_tasks.size();
            task.colorIndex = task.sortOrder % 12;
            task.tagId = activeProjectTagId();
            markChanged(TasksCollection, m_tasks.size());
            m_tasks.append(task);

            openRun(h, task.id, std::nullopt); // a start never records where it came from
            Q_EMIT todayWanted();
        },
        [&] {
            finishHandover(h);
            if (m_deps.sync) {
                m_deps.sync->createTask(task);
                m_deps.sync->createTimeEntry(h.entry);
                m_deps.sync->createSwitchLog(h.log);
            }
        });
    if (!m_saveError.isEmpty()) {
        m_notYetSaved.insert(task.id);
        Q_EMIT notYetSavedChanged();
    }
    return task.id;
}

void AppStore::switchTo(QString taskId)
{
    start();
    const auto found =
        std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const TaskModel& t) { return t.id == taskId; });
    if (found == m_tasks.cend() || found->isActive)
        return;
    const qsizetype index = found - m_tasks.cbegin();

    suppressStream();
    TaskModel resumed;
    Handover h;
    saveRecomputeQueue(
        [&] {
            h = stopRunningTasks(timestampNow());

            TaskModel& task = m_tasks[index];
            task.isActive = true;
            task.updatedAt = h.now;
            if (task.status == u"done") {
                task.status = QStringLiteral("open");
                task.completedAt.reset();
            }
            resumed = task;
            markChanged(TasksCollection, index);

            openRun(h, taskId, h.from);
            Q_EMIT todayWanted();
        },
        [&] {
            finishHandover(h);
            if (m_deps.sync) {
                m_deps.sync->updateTask(resumed, SyncService::TaskField::IsActive | SyncService::TaskField::Status);
                m_deps.sync->createTimeEntry(h.entry);
                m_deps.sync->createSwitchLog(h.log);
            }
        });
}

void AppStore::stopActive(QString taskId)
{
    start();
    const auto found = std::find_if(m_tasks.cbegin(), m_tasks.cend(),
                                    [&](const TaskModel& t) { return t.id == taskId && t.isActive; });
    if (found == m_tasks.cend())
        return;
    suppressStream();
    const QString now = timestampNow();
    endTask(found - m_tasks.cbegin(), now, now, false);
}

void AppStore::completeTask(QString taskId)
{
    start();
    const auto found =
        std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const TaskModel& t) { return t.id == taskId; });
    if (found == m_tasks.cend())
        return;
    suppressStream();
    const QString now = timestampNow();
    endTask(found - m_tasks.cbegin(), now, now, true);
}

void AppStore::endTask(qsizetype index, const QString& endedAt, const QString& updatedAt, bool complete)
{
    TaskModel ended;
    saveRecomputeQueue(
        [&] {
            TaskModel& task = m_tasks[index];
            if (complete) {
                task.status = QStringLiteral("done");
                task.completedAt = endedAt;
            }
            task.updatedAt = updatedAt;
            if (task.isActive) {
                task.isActive = false;
                closeOpenEntries(task.id, endedAt);
            }
            ended = task;
            markChanged(TasksCollection, index);
        },
        [&] {
            if (!m_deps.sync)
                return;
            using Field = SyncService::TaskField;
            m_deps.sync->updateTask(ended, complete ? Field::Status | Field::IsActive
                                                    : SyncService::TaskFields(Field::IsActive));
            for (const TimeEntry& e : closedNow({ended}))
                enqueueEntryClose(e);
        });
}

void AppStore::deleteTask(QString taskId)
{
    start();
    const TaskModel* found = m_tasksById.find(taskId);
    if (!found)
        return;
    const TaskModel task = *found; // as it was before the deletion changes the list
    const bool running = task.isActive;

    suppressStream();
    QList<TimeEntry> closed;
    saveRecomputeQueue(
        [&] {
            if (running) {
                const QString now = timestampNow();
                closeOpenEntries(taskId, now);
                closed = closedNow({task});
            }
            m_deletedTaskIds.insert(taskId);
            removeRecords(m_tasks, [&](const TaskModel& t) { return t.id == taskId; });
            removeRecordsOf(taskId);
        },
        [&] {
            // The closed entries' patches go before the deletion, so the server sees
            // the task's time end before the task goes.
            for (const TimeEntry& e : std::as_const(closed))
                enqueueEntryClose(e);
            if (m_deps.sync)
                m_deps.sync->deleteTask(taskId);
        });
}

void AppStore::setSwitchReason(QString switchLogId, QString reason)
{
    start();
    const auto find = [&] {
        return std::find_if(m_switchLogs.cbegin(), m_switchLogs.cend(),
                            [&](const SwitchLog& l) { return l.id == switchLogId; });
    };
    auto found = find();
    if (found == m_switchLogs.cend() && !isHistoryLoaded()) {
        ensureHistory();
        found = find();
    }
    if (found == m_switchLogs.cend())
        return;
    const qsizetype index = found - m_switchLogs.cbegin();

    suppressStream();
    saveRecomputeQueue(
        [&] {
            m_switchLogs[index].reason = reason; // as given: an empty reason stays an empty text
            markChanged(LogsCollection, index);
        },
        [&] {
            if (m_deps.sync)
                m_deps.sync->updateSwitchLogReason(switchLogId, reason);
        });
}

QList<TaskModel> AppStore::activeTasks() const
{
    QList<TaskModel> running;
    for (const TaskModel& t : m_tasks)
        if (t.isActive)
            running.append(t);
    return running;
}

std::optional<QString> AppStore::deactivateAll(const QString& timestamp)
{
    SaveScope scope(*this);
    markChanged(TasksCollection, m_tasks.size()); // saved whether or not a task ran
    std::optional<QString> last;
    const qsizetype count = m_tasks.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (!m_tasks.at(i).isActive)
            continue;
        TaskModel& task = m_tasks[i];
        task.isActive = false;
        task.updatedAt = timestamp;
        markChanged(TasksCollection, i);
        closeOpenEntries(task.id, timestamp);
        last = task.id;
    }
    return last;
}

void AppStore::closeOpenEntries(QString taskId, QString timestamp)
{
    const QTimeZone zone = m_deps.clock->timeZone();
    const auto end = parseTimestampMs(timestamp, zone);
    if (!end)
        return;
    SaveScope scope(*this);
    markChanged(EntriesCollection, m_timeEntries.size()); // saved also when none was open
    const QList<qsizetype> open = openEntries();
    for (qsizetype i : open) {
        if (m_timeEntries.at(i).taskId != taskId)
            continue;
        TimeEntry& e = m_timeEntries[i];
        e.endedAt = timestamp;
        // Never clamped: a start after the end is stored as a negative duration.
        if (const auto start = parseTimestampMs(e.startedAt, zone))
            e.durationMs = *end - *start;
        markChanged(EntriesCollection, i);
        m_openEntries.removeOne(i);
        m_closedNow.append(e);
    }
}

// Found by one pass over the history, then kept as entries open and close.
const QList<qsizetype>& AppStore::openEntries()
{
    if (!m_openEntriesKnown) {
        m_openEntries.clear();
        for (qsizetype i = 0; i < m_timeEntries.size(); ++i)
            if (!m_timeEntries.at(i).endedAt)
                m_openEntries.append(i);
        m_openEntriesKnown = true;
    }
    return m_openEntries;
}

QList<TimeEntry> AppStore::closedNow(const QList<TaskModel>& tasks) const
{
    const QSet<QString> ids = idsOf(tasks);
    QList<TimeEntry> closed;
    for (const TimeEntry& e : m_closedNow)
        if (ids.contains(e.taskId))
            closed.append(e);
    return closed;
}

// A task left running from an earlier day ends at 23:59:59 of that day.
void AppStore::endRunningTaskAtDayEnd(QString taskId, QString day)
{
    const auto found =
        std::find_if(m_tasks.begin(), m_tasks.end(), [&](const TaskModel& t) { return t.id == taskId && t.isActive; });
    if (found == m_tasks.end())
        return;
    const auto date = parseDayKey(day);
    if (!date)
        return;
    const QTimeZone zone = m_deps.clock->timeZone();
    // 23:59:59 of that day, or the next time that exists when the zone skips it.
    QDateTime end(*date, QTime(23, 59, 59), zone);
    if (!end.isValid() || end.date() != *date)
        end = date->addDays(1).startOfDay(zone);
    if (!end.isValid())
        return;
    const QString endStamp = isoTimestamp(end);

    suppressStream();
    endTask(found - m_tasks.begin(), endStamp, timestampNow(), true);
}
