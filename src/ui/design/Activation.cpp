/*
 * Turns a plain press of an activating key on the item it is attached to into the `activated`
 * signal, through an event filter that sees the key before the item does.
 */
#include "ui/design/Activation.h"

#include <QKeyEvent>
#include <QQuickItem>

Activation::Activation(QObject* parent) : QObject(parent), m_item(qobject_cast<QQuickItem*>(parent))
{
    if (m_item)
        m_item->installEventFilter(this);
}

Activation* Activation::qmlAttachedProperties(QObject* object)
{
    return new Activation(object);
}

bool Activation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_item || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!activates(key->key()) || (key->modifiers() & ~Qt::KeypadModifier) || !m_item->isEnabled())
        return false;
    key->accept();
    // A held key emits once; its repeats are still swallowed.
    if (!key->isAutoRepeat())
        Q_EMIT activated();
    return true;
}
