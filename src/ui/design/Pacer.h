#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Where a pacer stands, copied for the scene graph: a node works out the value
// itself as it draws, so an animation can repaint without touching its item (no
// bindings, no item sync, no hover pass on every frame).
struct PacerState
{
    QElapsedTimer clock; // since the last start
    qint64 before = 0;
    int period = 1000;
    bool running = false;
    bool reverses = false;
    bool easeInOut = false;
    bool easeOut = false;
    bool once = false; // holds 1 once the pass is over, until told it stopped
    qreal rest = 0;    // the value while stopped

    qreal value() const;
    // Running and, for a single pass, not yet over.
    bool moving() const;
};

// The clock of a decorative animation. It ticks only while `running` (the view
// binds that to being visible, its window not minimised and motion allowed), at
// most `maxFps` times a second, so an idle window spends nothing on decoration and
// a running one no more than the look needs. `value` goes 0 → 1 over `period`
// milliseconds, then starts again, or turns back when `reverses`. Ticks fall on
// whole multiples of the tick interval of the wall clock's milliseconds, so all
// pacers of one rate tick in the same pass of the event loop, as do the app's
// once-a-second changes on whole seconds, and their window draws one frame for
// all of them. With `once` it makes a single pass for a short transition (a
// digit rolling in), which so draws in the decorations' frames, not at 60 a
// second of its own.
class Pacer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(int maxFps READ maxFps WRITE setMaxFps NOTIFY maxFpsChanged)
    Q_PROPERTY(bool reverses READ reverses WRITE setReverses NOTIFY reversesChanged)
    // Ease in and out over each pass (else linear).
    Q_PROPERTY(bool easeInOut READ easeInOut WRITE setEaseInOut NOTIFY easeInOutChanged)
    // Ease out (cubic) over each pass, when not easing in and out.
    Q_PROPERTY(bool easeOut READ easeOut WRITE setEaseOut NOTIFY easeOutChanged)
    // One pass only: at its end the value holds 1 and `running` turns false by
    // itself; `restart` begins another.
    Q_PROPERTY(bool once READ once WRITE setOnce NOTIFY onceChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY runningChanged)
public:
    explicit Pacer(QObject* parent = nullptr);

    bool running() const { return m_running; }
    void setRunning(bool running);
    int period() const { return m_period; }
    void setPeriod(int period);
    int maxFps() const { return m_maxFps; }
    void setMaxFps(int fps);
    bool reverses() const { return m_reverses; }
    void setReverses(bool reverses);
    bool easeInOut() const { return m_easeInOut; }
    void setEaseInOut(bool ease);
    bool easeOut() const { return m_easeOut; }
    void setEaseOut(bool ease);
    bool once() const { return m_once; }
    void setOnce(bool once);
    qreal value() const { return m_value; }
    bool ticking() const { return m_timer.isActive(); }
    int tickInterval() const { return m_interval; }
    PacerState state() const;
    // From the start of a pass, at once (the value is at its start now).
    Q_INVOKABLE void restart();

    // The value `elapsed` milliseconds after the start.
    static qreal valueAt(qint64 elapsed, int period, bool reverses, bool easeInOut, bool easeOut = false);
    // Milliseconds from `now` (ms since the epoch) to the next tick.
    static int untilNextTick(qint64 now, int interval);

Q_SIGNALS:
    void runningChanged();
    void periodChanged();
    void maxFpsChanged();
    void reversesChanged();
    void easeInOutChanged();
    void easeOutChanged();
    void onceChanged();
    void valueChanged();

private:
    void tick();
    void scheduleNextTick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_elapsedBefore = 0; // time run before the last pause: a resumed animation goes on
    bool m_running = false;
    int m_period = 1000;
    int m_maxFps = 30;
    int m_interval = 34; // rounded up: never more ticks than asked
    bool m_reverses = false;
    bool m_easeInOut = false;
    bool m_easeOut = false;
    bool m_once = false;
    qreal m_value = 0;
};
