#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class Clock;
class TimeTick;

// Moves the shared clock to now on each whole wall-clock second while a task runs
// and something on screen shows its running time.
class LiveTicker : public QObject
{
    Q_OBJECT

public:
    LiveTicker(Clock& clock, TimeTick& timeTick, std::function<bool()> running, QObject* parent = nullptr);

    // Begins the beats (the store calls it once its records are read).
    void start();
    // One beat; public so tests need not wait for a second to pass.
    void tick();
    const QTimer& timer() const { return m_timer; }
    // Whether anything on screen shows the running time by the second (on at
    // start). Off, the timer stops; on again, the clock catches up at once.
    void setTicking(bool ticking);
    bool ticking() const { return m_ticking; }

private:
    Clock& m_clock;
    TimeTick& m_timeTick;
    std::function<bool()> m_running;
    QTimer m_timer;
    bool m_ticking = true;
    bool m_started = false;
};
