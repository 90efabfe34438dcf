// A task is never left running across midnight, and the view follows the date.
#include "store/StoreReconciler.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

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

void StoreReconciler::scheduleMidnightTimer()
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

void StoreReconciler::midnightFired()
{
    const QString today = m_store.todayKey();
    // The day that has just ended was shown: show the new one.
    if (!m_store.days().endDate() && m_store.days().currentDate() == m_armedDay && m_armedDay < today)
        m_store.days().goToDay(today);
    scheduleMidnightTimer(); // runs the check
}

// Qt's timers do not count time asleep, and a new zone moves midnight: arm
// afresh, and do what midnight would have done if it passed unnoticed.
void StoreReconciler::rearmMidnightTimer()
{
    if (m_store.todayKey() != m_armedDay)
        midnightFired();
    else
        scheduleMidnightTimer();
}

void StoreReconciler::checkDayRollover()
{
    const bool signedIn = sessionToken().has_value();
    // Signed in, the first merged pull runs the check itself.
    if (signedIn && !m_hasPulledSinceLaunch)
        return;
    const QString today = m_store.todayKey();
    if (!m_store.activeTask())
        return;
    const QTimeZone zone = m_deps.clock->timeZone();
    const QString taskId = m_store.activeTask()->id;
    const TimeEntry* open = lastOpenEntry(m_store.loadedTimeEntries(), taskId);
    const QString startDay = dayKeyOfTimestamp(open ? open->startedAt : m_store.activeTask()->updatedAt.text(), zone);
    if (open && startDay >= today)
        return;
    if (!signedIn) {
        if (open)
            m_store.lifecycle().endRunningTaskAtDayEnd(taskId, startDay);
        return;
    }
    // Another device may have stopped it: pull the days concerned first.
    const QString yesterday = shiftDayKey(today, -1);
    rolloverAfterPull(qMin(yesterday, startDay), today, taskId);
}

QCoro::Task<> StoreReconciler::rolloverAfterPull(QString from, QString today, QString taskId)
{
    QPointer<StoreReconciler> self(this);
    const bool merged = co_await pullRange(from, today);
    if (!self)
        co_return;
    m_staleCheckPending = !merged;
    if (!merged)
        co_return;
    const TaskModel* task = m_store.tasksById().find(taskId);
    if (!task || !task->isActive)
        co_return;
    const TimeEntry* open = lastOpenEntry(m_store.loadedTimeEntries(), taskId);
    if (!open)
        co_return;
    const QString startDay = dayKeyOfTimestamp(open->startedAt, m_deps.clock->timeZone());
    if (startDay < today)
        m_store.lifecycle().endRunningTaskAtDayEnd(taskId, startDay);
}
