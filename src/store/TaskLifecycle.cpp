// Every operation runs in one fixed order: its guard (nothing
// at all happens when it fails), the change-stream suppression, the records, the
// view, the recompute, and last the outbox operations in the order the backend
// relies on (a task's PATCH before the PATCHes of the entries closed with it, both
// before the creations). The records and the outbox operations reach the disk in
// one transaction: a change is never stored without being queued.

#include "store/TaskLifecycle.h"

#include "platform/Clock.h"
#include "store/DateUtils.h"
#include "store/StoreProjects.h"
#include "store/SyncService.h"
#include "store/TextLimits.h"
#include "store/TimeTick.h"
#include "store/UnsavedChanges.h"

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

// A running total must not count from a clock value older than the start (it
// would show negative until the next tick), so the shared clock moves to the
// start as soon as the start is committed (every running total redraws then).
void TaskLifecycle::startRunningClock(const QString& startedAt)
{
    if (const auto ms = parseTimestampMs(startedAt, m_deps.clock->timeZone())) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms, QTimeZone::utc());
        m_records.moveClock(at);
    }
}

TimeEntry TaskLifecycle::newTimeEntry(const QString& taskId, const QString& startedAt) const
{
    TimeEntry entry;
    entry.id = newRecordId();
    entry.taskId = taskId;
    entry.startedAt = startedAt;
    entry.createdAt = timestampNow(); // a reading of its own, as the backend expects
    return entry;
}

// A start and a switch share their middle: whatever runs stops (its entries
// close), and the task that now runs gets a new open entry and a switch record.
TaskLifecycle::Handover TaskLifecycle::stopRunningTasks(const QString& now)
{
    Handover h;
    h.now = now;
    const QSet<QString> runningIds = idsOf(activeTasks());
    h.from = deactivateAll(now);
    h.stopped = tasksWithIds(m_tasks, runningIds);
    return h;
}

void TaskLifecycle::openRun(Handover& h, const QString& taskId, const std::optional<QString>& from)
{
    h.entry = newTimeEntry(taskId, h.now);
    m_records.markChanged(StoreRecords::EntriesCollection, m_timeEntries.size());
    m_records.entryOpened(m_timeEntries.size());
    m_timeEntries.append(h.entry);

    h.log.id = newRecordId();
    h.log.fromTaskId = from;
    h.log.toTaskId = taskId;
    h.log.switchedAt = h.now;
    h.log.source = QStringLiteral("manual");
    m_records.markChanged(StoreRecords::LogsCollection, m_switchLogs.size());
    m_switchLogs.append(h.log);
}

// After the derived lists: the clock, then the stopped tasks' PATCHes and their
// entries' closings, which the backend must see before the new run.
void TaskLifecycle::finishHandover(const Handover& h)
{
    startRunningClock(h.now);
    const QList<TimeEntry> closed = closedNow(h.stopped);
    if (m_deps.sync)
        for (const TaskModel& t : h.stopped)
            m_deps.sync->updateTask(t, TaskField::IsActive);
    for (const TimeEntry& e : closed)
        enqueueEntryClose(e);
}

std::optional<QString> TaskLifecycle::startTask(const QString& rawTitle)
{
    m_records.start();
    const QString title = cleanTypedText(rawTitle);
    if (title.isEmpty())
        return std::nullopt;
    // The same title again while the task it started is not yet saved (a full
    // disk): that task is saved again, not started a second time.
    for (const TaskModel& t : std::as_const(m_tasks))
        if (m_records.unsaved().notYetSaved(t.id) && t.title == title) {
            const QString id = t.id;
            m_records.retrySave();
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
            task.tagId = m_projects.activeProjectTagId();
            m_records.markChanged(StoreRecords::TasksCollection, m_tasks.size());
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
    m_records.unsaved().startedUnsaved(task.id);
    return task.id;
}

void TaskLifecycle::switchTo(QString taskId)
{
    m_records.start();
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
            m_records.markChanged(StoreRecords::TasksCollection, index);

            openRun(h, taskId, h.from);
            Q_EMIT todayWanted();
        },
        [&] {
            finishHandover(h);
            if (m_deps.sync) {
                m_deps.sync->updateTask(resumed, TaskField::IsActive | TaskField::Status);
                m_deps.sync->createTimeEntry(h.entry);
                m_deps.sync->createSwitchLog(h.log);
            }
        });
}

void TaskLifecycle::stopActive(QString taskId)
{
    m_records.start();
    const auto found = std::find_if(m_tasks.cbegin(), m_tasks.cend(),
                                    [&](const TaskModel& t) { return t.id == taskId && t.isActive; });
    if (found == m_tasks.cend())
        return;
    suppressStream();
    const QString now = timestampNow();
    endTask(found - m_tasks.cbegin(), now, now, false);
}

void TaskLifecycle::completeTask(QString taskId)
{
    m_records.start();
    const auto found =
        std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const TaskModel& t) { return t.id == taskId; });
    if (found == m_tasks.cend())
        return;
    suppressStream();
    const QString now = timestampNow();
    endTask(found - m_tasks.cbegin(), now, now, true);
}

void TaskLifecycle::endTask(qsizetype index, const QString& endedAt, const QString& updatedAt, bool complete)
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
            m_records.markChanged(StoreRecords::TasksCollection, index);
        },
        [&] {
            if (!m_deps.sync)
                return;
            m_deps.sync->updateTask(ended, complete ? TaskField::Status | TaskField::IsActive
                                                    : TaskFields(TaskField::IsActive));
            for (const TimeEntry& e : closedNow({ended}))
                enqueueEntryClose(e);
        });
}

void TaskLifecycle::deleteTask(QString taskId)
{
    m_records.start();
    const TaskModel* found = m_records.tasksById().find(taskId);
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
            m_records.deletedTaskIds().insert(taskId);
            m_records.removeRecords<TaskModel>([&](const TaskModel& t) { return t.id == taskId; });
            m_records.removeRecordsOf(taskId);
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

void TaskLifecycle::setSwitchReason(QString switchLogId, QString reason)
{
    m_records.start();
    const auto find = [&] {
        return std::find_if(m_switchLogs.cbegin(), m_switchLogs.cend(),
                            [&](const SwitchLog& l) { return l.id == switchLogId; });
    };
    auto found = find();
    if (found == m_switchLogs.cend()) { // perhaps not read yet: the whole history is read (once)
        m_records.ensureWhole();
        found = find();
    }
    if (found == m_switchLogs.cend())
        return;
    const qsizetype index = found - m_switchLogs.cbegin();

    suppressStream();
    saveRecomputeQueue(
        [&] {
            m_switchLogs[index].reason = reason; // as given: an empty reason stays an empty text
            m_records.markChanged(StoreRecords::LogsCollection, index);
        },
        [&] {
            if (m_deps.sync)
                m_deps.sync->updateSwitchLogReason(switchLogId, reason);
        });
}

QList<TaskModel> TaskLifecycle::activeTasks() const
{
    QList<TaskModel> running;
    for (const TaskModel& t : m_tasks)
        if (t.isActive)
            running.append(t);
    return running;
}

std::optional<QString> TaskLifecycle::deactivateAll(const QString& timestamp)
{
    StoreRecords::SaveScope scope(m_records);
    m_records.markChanged(StoreRecords::TasksCollection, m_tasks.size()); // saved whether or not a task ran
    std::optional<QString> last;
    const qsizetype count = m_tasks.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (!m_tasks.at(i).isActive)
            continue;
        TaskModel& task = m_tasks[i];
        task.isActive = false;
        task.updatedAt = timestamp;
        m_records.markChanged(StoreRecords::TasksCollection, i);
        closeOpenEntries(task.id, timestamp);
        last = task.id;
    }
    return last;
}

void TaskLifecycle::closeOpenEntries(QString taskId, QString timestamp)
{
    const QTimeZone zone = m_deps.clock->timeZone();
    const auto end = parseTimestampMs(timestamp, zone);
    if (!end)
        return;
    StoreRecords::SaveScope scope(m_records);
    m_records.markChanged(StoreRecords::EntriesCollection, m_timeEntries.size()); // saved also when none was open
    const QList<qsizetype> open = m_records.openEntries();
    for (qsizetype i : open) {
        if (m_timeEntries.at(i).taskId != taskId)
            continue;
        TimeEntry& e = m_timeEntries[i];
        e.endedAt = timestamp;
        // Never clamped: a start after the end is stored as a negative duration.
        if (const auto start = parseTimestampMs(e.startedAt, zone))
            e.durationMs = *end - *start;
        m_records.markChanged(StoreRecords::EntriesCollection, i);
        m_records.entryClosed(i);
    }
}

QList<TimeEntry> TaskLifecycle::closedNow(const QList<TaskModel>& tasks) const
{
    const QSet<QString> ids = idsOf(tasks);
    QList<TimeEntry> closed;
    for (const TimeEntry& e : m_records.closedNow())
        if (ids.contains(e.taskId))
            closed.append(e);
    return closed;
}

// A task left running from an earlier day ends at 23:59:59 of that day.
void TaskLifecycle::endRunningTaskAtDayEnd(QString taskId, QString day)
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
