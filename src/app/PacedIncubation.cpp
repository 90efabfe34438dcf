#include "PacedIncubation.h"

#include <QQuickWindow>

PacedIncubation::PacedIncubation(std::chrono::milliseconds slice, QObject* parent) : QObject(parent), m_slice(slice)
{
    // A zero timer runs in the next turn, after the timers that came due before it:
    // a frame asked for meanwhile is drawn first, and its turn then has no slice.
    m_nextTurn.setSingleShot(true);
    m_nextTurn.setInterval(0);
    connect(&m_nextTurn, &QTimer::timeout, this, &PacedIncubation::nextSlice);
}

void PacedIncubation::followFrames(QQuickWindow* window)
{
    // on the main thread with every render loop, as the frame's work begins there
    connect(window, &QQuickWindow::afterAnimating, this, [this] { m_frameSinceSlice = true; });
}

void PacedIncubation::incubatingObjectCountChanged(int count)
{
    if (count > 0 && !m_nextTurn.isActive())
        m_nextTurn.start();
}

void PacedIncubation::nextSlice()
{
    if (m_frameSinceSlice) {
        m_frameSinceSlice = false;
        m_nextTurn.start();
        return;
    }
    incubateFor(int(m_slice.count()));
    if (incubatingObjectCount() > 0)
        m_nextTurn.start();
}
