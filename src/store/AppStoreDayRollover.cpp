// A task is never left running across midnight, and the view follows the date.
#include "store/AppStore.h"

#include "store/SuppressionWindow.h"
#include "store/SyncService.h"
#include "store/AppStoreSaveScope.h"
#include "store/DateUtils.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

// The last open entry of a task, searching from the end.
const TimeEntry* lastOpenEntry(const QList<TimeEntry>& entries, const QString& taskId)
{
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (it->taskId == taskId && !it->endedAt)
            return &*it;
    return nullptr;
}

} // namespace

void AppStore::scheduleMidnightTimer()
{
    Clock& clock = *m_deps.clock;
    const QTimeZone zone = clock.timeZone();
    const QDateTime now = clock.now();
    const QDate today = now.toTimeZone(zone).date();
    // The first instant of tomorrow: where a daylight-saving change skips
    // midnight, the day begins at the first time that exists.
    const QDateTime next = today.addDays(1).startOfDay(zone);
    qint64 ms = next.isValid() ? now.msecsTo(next) : 60'000;
    ms = std::max<qint64>(ms, 1000);

    if (m_midnightTimer)
        clock.cancel(m_midnightTimer);
    m_armedDay = dayKeyOf(today);
    m_midnightTimer = clock.schedule(std::chrono::milliseconds(ms), this, [this] {
        m_midnightTimer = 0;
        midnightFired();
    });
    checkDayRollover();
}

void AppStore::midnightFired()
{
    const QString today = todayKey();
    // The day that has just ended was shown: show the new one.
    if (!m_endDate && m_currentDate == m_armedDay && m_armedDay < today)
        goToDay(today);
    scheduleMidnightTimer(); // runs the check
}

// Qt's timers do not count time asleep, and a new zone moves midnight: arm
// afresh, and do what midnight would have done if it passed unnoticed.
void AppStore::rearmMidnightTimer()
{
    if (todayKey() != m_armedDay)
        midnightFired();
    else
        scheduleMidnightTimer();
}

void AppStore::checkDayRollover()
{
    const bool signedIn = sessionToken().has_value();
    // Signed in, the first merged pull runs the check itself.
    if (signedIn && !m_hasPulledSinceLaunch)
        return;
    const QString today = todayKey();
    if (!m_activeTask)
        return;
    const QTimeZone zone = m_deps.clock->timeZone();
    const QString taskId = m_activeTask->id;
    const TimeEntry* open = lastOpenEntry(m_timeEntries, taskId);
    const QString startDay = dayKeyOfTimestamp(open ? open->startedAt : m_activeTask->updatedAt, zone);
    if (open && startDay >= today)
        return;
    if (!signedIn) {
        if (open)
            endRunningTaskAtDayEnd(taskId, startDay);
        return;
    }
    // Another device may have stopped it: pull the days concerned first.
    const QString yesterday = shiftDayKey(today, -1);
    rolloverAfterPull(qMin(yesterday, startDay), today, taskId);
}

QCoro::Task<> AppStore::rolloverAfterPull(QString from, QString today, QString taskId)
{
    QPointer<AppStore> self(this);
    const bool merged = co_await pullRange(from, today);
    if (!self)
        co_return;
    m_staleCheckPending = !merged;
    if (!merged)
        co_return;
    const TaskModel* task = m_tasksById.find(taskId);
    if (!task || !task->isActive)
        co_return;
    const TimeEntry* open = lastOpenEntry(m_timeEntries, taskId);
    if (!open)
        co_return;
    const QString startDay = dayKeyOfTimestamp(open->startedAt, m_deps.clock->timeZone());
    if (startDay < today)
        endRunningTaskAtDayEnd(taskId, startDay);
}

void AppStore::endRunningTaskAtDayEnd(QString taskId, QString day)
{
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&](const TaskModel& t) { return t.id == taskId && t.isActive; });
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
