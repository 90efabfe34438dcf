/*
 * Keeps a list's delegates in index order for Tab by watching the children of its content item. A
 * child with a notifying index property is followed once and put in place at once, then again when
 * its index or visibility changes; the signal's sender tells which delegate to move.
 */
#include "ui/design/ListTabOrder.h"

#include "ui/design/TabNavigation.h"

#include <QMetaProperty>

void ListTabOrder::setList(QQuickItem* list)
{
    if (m_list == list)
        return;
    if (m_content)
        disconnect(m_content, nullptr, this, nullptr);
    m_list = list;
    m_content = m_list ? m_list->property("contentItem").value<QQuickItem*>() : nullptr;
    if (m_content)
        connect(m_content, &QQuickItem::childrenChanged, this, &ListTabOrder::followChildren);
    followChildren();
    Q_EMIT listChanged();
}

void ListTabOrder::followChildren()
{
    if (!m_content)
        return;
    // The index signal is found only at run time, and such a connection needs the slot as a
    // QMetaMethod.
    const QMetaMethod reorder = metaObject()->method(metaObject()->indexOfSlot("reorderSender()"));
    const QList<QQuickItem*> children = m_content->childItems();
    for (QQuickItem* child : children) {
        if (m_followed.contains(child))
            continue;
        const QMetaObject* meta = child->metaObject();
        const QMetaProperty index = meta->property(meta->indexOfProperty("index"));
        if (!index.hasNotifySignal())
            continue; // the header, the footer, a highlight
        m_followed.insert(child);
        connect(child, index.notifySignal(), this, reorder);
        connect(child, &QQuickItem::visibleChanged, this, &ListTabOrder::reorderSender);
        // The set holds bare pointers: without this, a new delegate at a reused address would
        // count as followed.
        connect(child, &QObject::destroyed, this, [this, child] { m_followed.remove(child); });
        TabNavigation::keepInIndexOrder(child);
    }
}

void ListTabOrder::reorderSender()
{
    TabNavigation::keepInIndexOrder(qobject_cast<QQuickItem*>(sender()));
}
