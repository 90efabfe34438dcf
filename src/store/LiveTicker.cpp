#include "store/LiveTicker.h"

#include "platform/Clock.h"
#include "store/TimeTick.h"

#include <QDateTime>

LiveTicker::LiveTicker(Clock& clock, TimeTick& timeTick, std::function<bool()> running, QObject* parent)
    : QObject(parent), m_clock(clock), m_timeTick(timeTick), m_running(std::move(running))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &LiveTicker::tick);
}

void LiveTicker::start()
{
    m_started = true;
    if (m_ticking)
        m_timer.start();
}

void LiveTicker::setTicking(bool ticking)
{
    if (ticking == m_ticking)
        return;
    m_ticking = ticking;
    if (!ticking) {
        m_timer.stop();
        return;
    }
    if (!m_started)
        return;
    tick();
    m_timer.start();
}

void LiveTicker::tick()
{
    // On the wall clock's whole seconds, where the window's other beats fall too
    // (the decorations' ticks, the day's live label): one frame for all of them.
    m_timer.setInterval(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000));
    if (m_running())
        m_timeTick.setNow(m_clock.now());
}
