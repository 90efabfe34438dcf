#include "ui/design/WindowExposure.h"

#include "platform/WindowOcclusion.h"

#include <QDynamicPropertyChangeEvent>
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
    // hiding unmaps it without one, and the desktop's watcher marks it covered or
    // away on another workspace without either.
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::Expose || event->type() == QEvent::Hide
        || (event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == WindowOcclusion::property))
        update();
    return false;
}

void WindowExposure::update()
{
    // Hidden or minimised, a window may keep its last exposure until the window
    // system says otherwise.
    const bool exposed = m_window && m_window->isVisible() && m_window->visibility() != QWindow::Minimized
                         && m_window->isExposed() && !WindowOcclusion::occluded(*m_window);
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    Q_EMIT exposedChanged();
}
