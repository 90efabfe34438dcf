/*
 * Holds a time that moves only in advance(), which also runs the timers that fall due, one by one
 * on the caller's thread.
 */
#include "ManualClock.h"

#include <algorithm>

ManualClock::ManualClock(const QDateTime& start, const QTimeZone& zone) : m_now(start.toUTC()), m_zone(zone) {}

Clock::TimerId ManualClock::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    const TimerId id = m_next++;
    m_timers.insert(id, Timer{m_now.toMSecsSinceEpoch() + delay.count(), context, context != nullptr, std::move(fn)});
    return id;
}

void ManualClock::cancel(TimerId id)
{
    m_timers.remove(id);
}

qint64 ManualClock::nextDelayMs() const
{
    qint64 best = -1;
    for (const Timer& t : m_timers)
        if (best < 0 || t.dueMs < best)
            best = t.dueMs;
    return best < 0 ? -1 : best - m_now.toMSecsSinceEpoch();
}

QList<qint64> ManualClock::pendingDelaysMs() const
{
    QList<qint64> delays;
    for (const Timer& t : m_timers)
        delays.append(t.dueMs - m_now.toMSecsSinceEpoch());
    std::sort(delays.begin(), delays.end());
    return delays;
}

// A callback sees its own due time as now, so a 30 ms timer that schedules itself again runs at
// 30, 60 and 90 within one advance of 100 ms.
void ManualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_now.toMSecsSinceEpoch() + by.count();
    for (;;) {
        // earliest due timer (ties: the one scheduled first)
        auto due = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->dueMs <= target && (due == m_timers.end() || it->dueMs < due->dueMs))
                due = it;
        if (due == m_timers.end())
            break;
        // Taken out before it runs, so the callback may schedule or cancel timers; the next round
        // searches afresh.
        Timer timer = std::move(*due);
        m_timers.erase(due);
        // The qMax keeps time from going backwards for a timer already overdue.
        m_now = QDateTime::fromMSecsSinceEpoch(qMax(timer.dueMs, m_now.toMSecsSinceEpoch()), QTimeZone::utc());
        // `hadContext` tells a context that has since become null, whose timer is dropped, from
        // none given at all.
        if (!timer.hadContext || timer.context)
            timer.fn();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(target, QTimeZone::utc());
}
