#include "ui/design/WindowExposure.h"

#include <QEvent>

void WindowExposure::setWindow(QWindow* window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QObject::destroyed, this, &WindowExposure::update, Qt::UniqueConnection);
        connect(m_window, &QWindow::visibilityChanged, this, &WindowExposure::update, Qt::UniqueConnection);
    }
    Q_EMIT windowChanged();
    update();
}

bool WindowExposure::eventFilter(QObject* watched, QEvent* event)
{
    // The window's exposure is already updated when its expose event is delivered;
    // hiding unmaps it without one.
    if (watched == m_window && (event->type() == QEvent::Expose || event->type() == QEvent::Hide))
        update();
    return false;
}

void WindowExposure::update()
{
    // Hidden or minimised, a window may keep its last exposure until the window
    // system says otherwise.
    const bool exposed = m_window && m_window->isVisible() && m_window->visibility() != QWindow::Minimized
        && m_window->isExposed();
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    Q_EMIT exposedChanged();
}
