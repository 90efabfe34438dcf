/*
 * Follows two links that can each change, viewport to window and window to focus item, and scrolls
 * on every focus change.
 */
#include "ui/design/FocusInSight.h"

#include "ui/design/TabNavigation.h"

#include <QQuickWindow>

void FocusInSight::setViewport(QQuickItem* viewport)
{
    if (m_viewport == viewport)
        return;
    disconnect(m_windowChanged);
    m_viewport = viewport;
    if (m_viewport)
        m_windowChanged = connect(m_viewport, &QQuickItem::windowChanged, this, &FocusInSight::followWindow);
    // Called directly as well, since windowChanged reports only later changes and the viewport may
    // already be in a window.
    followWindow();
    Q_EMIT viewportChanged();
}

void FocusInSight::followWindow()
{
    disconnect(m_focusChanged);
    m_window = m_viewport ? m_viewport->window() : nullptr;
    if (m_window)
        m_focusChanged = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &FocusInSight::show);
}

void FocusInSight::show()
{
    if (!m_viewport || !m_window)
        return;
    // A Flickable's children live in its contentItem, read here by property name.
    auto* content = m_viewport->property("contentItem").value<QQuickItem*>();
    TabNavigation::bringIntoSight(m_window->activeFocusItem(), content, m_viewport);
}
