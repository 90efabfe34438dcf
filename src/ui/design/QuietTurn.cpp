#include "ui/design/QuietTurn.h"

#include <QQuickWindow>

QuietTurn::QuietTurn(std::function<void()> step, QObject* parent) : QObject(parent), m_step(std::move(step))
{
    // A zero timer runs in the next turn, after the timers that came due before it:
    // a frame asked for meanwhile is drawn first, and its turn then has no step.
    m_nextTurn.setSingleShot(true);
    m_nextTurn.setInterval(0);
    connect(&m_nextTurn, &QTimer::timeout, this, &QuietTurn::turn);
}

void QuietTurn::followFrames(QQuickWindow* window)
{
    disconnect(m_frames);
    // on the main thread with every render loop, as the frame's work begins there
    if (window)
        m_frames = connect(window, &QQuickWindow::afterAnimating, this, [this] { m_frameSinceStep = true; });
}

void QuietTurn::request()
{
    if (!m_nextTurn.isActive())
        m_nextTurn.start();
}

void QuietTurn::turn()
{
    if (m_frameSinceStep) {
        m_frameSinceStep = false;
        m_nextTurn.start();
        return;
    }
    m_step();
}
