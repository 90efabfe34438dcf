/*
 * Filters one button's key events: accepting the ShortcutOverride keeps Return from window
 * shortcuts, so that it comes back as the KeyPress that clicks.
 */
#include "ui/design/ReturnClicks.h"

#include <QKeyEvent>

void ReturnClicks::setButton(QQuickItem* button)
{
    if (m_button == button)
        return;
    if (m_button)
        m_button->removeEventFilter(this);
    m_button = button;
    if (m_button)
        m_button->installEventFilter(this);
    Q_EMIT buttonChanged();
}

bool ReturnClicks::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_button || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries KeypadModifier, so that one is masked out; Shift+Return passes on
    // unhandled.
    if (!isReturn(key->key()) || (key->modifiers() & ~Qt::KeypadModifier) || !m_button->isEnabled())
        return false;
    key->accept();
    // A held key clicks once; its repeats are still consumed.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        QMetaObject::invokeMethod(m_button, "clicked"); // what a click ends in
    return true;
}
