/*
 * Decides when a focus ring is drawn by joining two facts: the target item has the active focus,
 * and its window's last press was a key. A filter on the window's events records the second and
 * signals its changes, while the focus object listens to both and recomputes one cached flag. A
 * new target or window is rewired first, then the flag is worked out again.
 */
#include "ui/design/KeyboardFocus.h"

#include <QEvent>
#include <QQuickWindow>

KeyboardMode* KeyboardMode::of(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    if (auto* mode = window->findChild<KeyboardMode*>(QString(), Qt::FindDirectChildrenOnly))
        return mode;
    // The window is the parent, so it owns the mode and later calls find it as a direct child.
    auto* mode = new KeyboardMode(window);
    window->installEventFilter(mode);
    return mode;
}

bool KeyboardMode::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: set(true); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: set(false); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardMode::set(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    Q_EMIT changed();
}

bool KeyboardFocus::keyboardInput(QQuickWindow* window)
{
    KeyboardMode* mode = KeyboardMode::of(window);
    return mode && mode->keyboard();
}

void KeyboardFocus::setTarget(QQuickItem* target)
{
    if (m_target == target)
        return;
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    if (m_target) {
        connect(m_target, &QQuickItem::activeFocusChanged, this, &KeyboardFocus::update);
        connect(m_target, &QQuickItem::windowChanged, this, &KeyboardFocus::followWindow);
    }
    followWindow();
    Q_EMIT targetChanged();
}

void KeyboardFocus::followWindow()
{
    // The old window's mode can outlive the move, so its connection is cut by handle.
    disconnect(m_modeChanged);
    m_mode = m_target ? KeyboardMode::of(m_target->window()) : nullptr;
    if (m_mode)
        m_modeChanged = connect(m_mode, &KeyboardMode::changed, this, &KeyboardFocus::update);
    update();
}

void KeyboardFocus::update()
{
    const bool shown = m_target && m_mode && m_target->hasActiveFocus() && m_mode->keyboard();
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}
