#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QAbstractItemModel;

// When the row of `list` (a ListView over an item model) that holds the keyboard
// leaves the model, the keyboard goes to the first control of the row now at its
// place, or of the last row when it was the last: a deleted row does not take the
// keyboard away with it. A delegate says its place by an "index" property.
class LeavingRowFocus : public QObject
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
    // connected by name to the list's own signal
    void followModel();

private:
    void leaving(int first, int last);
    void handOn();
    // The delegate that holds `item`, or null.
    QQuickItem* rowOf(QQuickItem* item) const;

    QPointer<QQuickItem> m_list;
    QPointer<QAbstractItemModel> m_model;
    QPointer<QQuickItem> m_leavingRow;
    int m_place = -1;
};
