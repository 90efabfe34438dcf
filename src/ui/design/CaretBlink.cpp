/*
 * The blink state sits in m_on, and the timer flips it through turn(), which books the following
 * turn itself. restart() forces the caret on and books a longer wait. Callers see m_on only
 * through shown(), which also needs m_active.
 */
#include "ui/design/CaretBlink.h"

#include "ui/design/Pacer.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QStyleHints>

CaretBlink::CaretBlink(QObject* parent) : QObject(parent)
{
    // precise: a coarse timer may slip off the shared tick times
    m_timer.setTimerType(Qt::PreciseTimer);
    // Single shot, because each turn works out its delay afresh from the clock, so a late turn
    // does not push back the ones after it.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CaretBlink::turn);
}

int CaretBlink::half() const
{
    return QGuiApplication::styleHints()->cursorFlashTime() / 2;
}

int CaretBlink::untilTurn(qint64 now, int half, bool justShown)
{
    // With half 500 and now 10200, a caret just shown waits 500 plus the 300 from 10700 to 11000:
    // it turns at 11000, not at 10500.
    return (justShown ? half : 0) + Pacer::untilNextTick(justShown ? now + half : now, half);
}

void CaretBlink::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (active) {
        m_on = false; // shows below, and says so
        restart();
    } else {
        m_timer.stop();
        // m_active is already false here, so shown() has changed only if the caret was on.
        if (m_on)
            Q_EMIT shownChanged();
    }
}

void CaretBlink::restart()
{
    if (!m_active)
        return;
    setOn(true);
    schedule(true);
}

void CaretBlink::turn()
{
    setOn(!m_on);
    schedule(false);
}

void CaretBlink::schedule(bool justShown)
{
    // no flash time: a steady caret
    if (half() <= 0) {
        m_timer.stop();
        setOn(true);
        return;
    }
    m_timer.start(untilTurn(QDateTime::currentMSecsSinceEpoch(), half(), justShown));
}

void CaretBlink::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    if (m_active)
        Q_EMIT shownChanged();
}
