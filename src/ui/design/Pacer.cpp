/*
 * Turns elapsed time into an eased value and reports it from a single-shot timer that each tick
 * arms again. The time run is `m_elapsedBefore` plus the clock since the last start, and a pause
 * folds the second into the first. The value comes from that time, not from counted ticks, so a
 * late tick jumps ahead instead of slowing the animation. `PacerState` does the same sum on a
 * copy, for readers that draw between ticks.
 */
#include "ui/design/Pacer.h"

#include <QDateTime>
#include <QEasingCurve>

#include <algorithm>

Pacer::Pacer(QObject* parent) : QObject(parent)
{
    // precise: a coarse timer may slip off the shared tick times
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Pacer::tick);
}

void Pacer::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        if (m_once && m_elapsedBefore >= m_period)
            m_elapsedBefore = 0; // a finished pass starts anew
        m_clock.start();
        scheduleNextTick();
    } else {
        // The clock restarts from zero at the next start, so its time is banked here.
        m_elapsedBefore += m_clock.elapsed();
        m_timer.stop();
    }
    Q_EMIT runningChanged();
}

void Pacer::setPeriod(int period)
{
    period = std::max(1, period);
    if (period == m_period)
        return;
    m_period = period;
    Q_EMIT periodChanged();
}

void Pacer::setMaxFps(int fps)
{
    fps = std::clamp(fps, 1, 60);
    if (fps == m_maxFps)
        return;
    m_maxFps = fps;
    // 30 a second gives (1000 + 29) / 30 = 34 ms, and 60 gives 17. A timer already armed keeps its
    // old delay.
    m_interval = (1000 + fps - 1) / fps;
    Q_EMIT maxFpsChanged();
}

void Pacer::setReverses(bool reverses)
{
    if (reverses == m_reverses)
        return;
    m_reverses = reverses;
    Q_EMIT reversesChanged();
}

void Pacer::setEaseInOut(bool ease)
{
    if (ease == m_easeInOut)
        return;
    m_easeInOut = ease;
    Q_EMIT easeInOutChanged();
}

void Pacer::setEaseOut(bool ease)
{
    if (ease == m_easeOut)
        return;
    m_easeOut = ease;
    Q_EMIT easeOutChanged();
}

void Pacer::setOnce(bool once)
{
    if (once == m_once)
        return;
    m_once = once;
    Q_EMIT onceChanged();
}

qreal Pacer::valueAt(qint64 elapsed, int period, bool reverses, bool easeInOut, bool easeOut)
{
    period = std::max(1, period);
    // With a period of 1000, 1250 ms is pass 1 at 0.25, or 0.75 when reversing. Exactly 1000 ms
    // wraps to 0, so the end of a single pass is handled by the callers.
    const qint64 pass = elapsed / period;
    qreal t = qreal(elapsed % period) / period;
    if (reverses && pass % 2 == 1)
        t = 1 - t;
    if (easeInOut)
        return QEasingCurve(QEasingCurve::InOutSine).valueForProgress(t);
    return easeOut ? QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t) : t;
}

PacerState Pacer::state() const
{
    // The order must match the fields of `PacerState`.
    return {m_clock, m_elapsedBefore, m_period, m_running, m_reverses, m_easeInOut, m_easeOut, m_once, m_value};
}

qreal PacerState::value() const
{
    if (!running)
        return rest;
    return moving() ? Pacer::valueAt(before + clock.elapsed(), period, reverses, easeInOut, easeOut) : 1;
}

bool PacerState::moving() const
{
    return running && !(once && before + clock.elapsed() >= period);
}

void Pacer::restart()
{
    m_elapsedBefore = 0;
    if (m_running) {
        m_clock.start();
        scheduleNextTick();
    } else {
        setRunning(true);
    }
    const qreal start = valueAt(0, m_period, m_reverses, m_easeInOut, m_easeOut);
    if (start != m_value) {
        m_value = start;
        Q_EMIT valueChanged();
    }
}

int Pacer::untilNextTick(qint64 now, int interval)
{
    // At 1000 ms with an interval of 34 the remainder is 14, so the wait is 20. On an exact
    // multiple it is a whole interval, never 0.
    return int(interval - now % interval);
}

void Pacer::scheduleNextTick()
{
    m_timer.start(untilNextTick(QDateTime::currentMSecsSinceEpoch(), m_interval));
}

void Pacer::tick()
{
    const qint64 elapsed = m_elapsedBefore + m_clock.elapsed();
    const bool done = m_once && elapsed >= m_period;
    // Armed before the signals below, so that a handler which stops the pacer also stops this
    // timer.
    if (!done)
        scheduleNextTick();
    const qreal value = done ? 1 : valueAt(elapsed, m_period, m_reverses, m_easeInOut, m_easeOut);
    if (value != m_value) {
        m_value = value;
        Q_EMIT valueChanged();
    }
    if (done) {
        // A full period marks the pass as finished, which `setRunning` looks for when started
        // again.
        m_elapsedBefore = m_period;
        m_running = false;
        Q_EMIT runningChanged();
    }
}
