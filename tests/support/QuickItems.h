#pragma once

#include <QQuickItem>

// An item of a scene by its object name, searched through the visual children: a
// list's or repeater's delegates are its items, not its QObject children.
inline QQuickItem* itemIn(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = itemIn(child, name))
            return found;
    return nullptr;
}
