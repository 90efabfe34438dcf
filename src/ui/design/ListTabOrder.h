#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// Tab goes through the rows of `list` (a ListView) in the list's order: each
// delegate is put back in its place among its siblings when it is made, when it
// takes another index and when it is shown again after it was kept for reuse
// (`TabNavigation::keepInIndexOrder`). A delegate says its place by a notifying
// "index" property.
class ListTabOrder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)
public:
    using QObject::QObject;

    QQuickItem* list() const { return m_list; }
    void setList(QQuickItem* list);

Q_SIGNALS:
    void listChanged();

private Q_SLOTS:
    // a delegate's index changed: connected by name to its own signal
    void reorderSender();

private:
    void followChildren();

    QPointer<QQuickItem> m_list;
    QPointer<QQuickItem> m_content;
    QSet<QObject*> m_followed;
};
