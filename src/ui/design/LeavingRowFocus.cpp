/*
 * Moves the keyboard focus when the row that holds it is removed from a list's model. Before the
 * removal it notes that row and the first removed index; afterwards, in a queued call, it makes
 * sure the focus has not gone elsewhere and focuses into the row now at that place. The list is
 * reached by the names of its properties, signal and methods.
 */
#include "ui/design/LeavingRowFocus.h"

#include "ui/design/FocusReturn.h"
#include "ui/design/TabNavigation.h"

#include <QAbstractItemModel>
#include <QQuickWindow>

void LeavingRowFocus::setList(QQuickItem* list)
{
    if (m_list == list)
        return;
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    // QQuickItem declares no modelChanged, so the signal is looked up by name at run time.
    if (m_list)
        connect(m_list, SIGNAL(modelChanged()), this, SLOT(followModel()));
    followModel();
    Q_EMIT listChanged();
}

void LeavingRowFocus::followModel()
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = m_list ? qobject_cast<QAbstractItemModel*>(m_list->property("model").value<QObject*>()) : nullptr;
    if (!m_model)
        return;
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { leaving(first, last); });
    // once the list has heard of the removal too
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &LeavingRowFocus::handOn, Qt::QueuedConnection);
}

QQuickItem* LeavingRowFocus::rowOf(QQuickItem* item) const
{
    const QQuickItem* content = m_list ? m_list->property("contentItem").value<QQuickItem*>() : nullptr;
    for (; item && content; item = item->parentItem())
        if (item->parentItem() == content)
            return item;
    return nullptr;
}

void LeavingRowFocus::leaving(int first, int last)
{
    QQuickWindow* window = m_list ? m_list->window() : nullptr;
    QQuickItem* row = window ? rowOf(window->activeFocusItem()) : nullptr;
    const QVariant index = row ? row->property("index") : QVariant();
    if (!index.isValid() || index.toInt() < first || index.toInt() > last)
        return;
    m_leavingRow = row;
    // When rows 2 to 4 go, the old row 5 moves to 2, so the first removed index is the place to
    // focus.
    m_place = first;
}

void LeavingRowFocus::handOn()
{
    // Taking the place also clears it, so a queued call for a removal that did not touch the
    // focused row does nothing.
    const int place = std::exchange(m_place, -1);
    QQuickWindow* window = m_list ? m_list->window() : nullptr;
    if (place < 0 || !window || !m_model)
        return;
    // Still in the leaving row (it may fade out before it goes) or nowhere: a control
    // elsewhere took the keyboard on purpose.
    QQuickItem* focus = window->activeFocusItem();
    if (!FocusReturn::keyboardNowhere(window) && !(m_leavingRow && rowOf(focus) == m_leavingRow))
        return;
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    QMetaObject::invokeMethod(m_list, "forceLayout"); // the rows as the model has them now
    QQuickItem* next = nullptr;
    // With 3 rows left and place 3, min gives 2, the last row.
    QMetaObject::invokeMethod(m_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, next),
                              Q_ARG(int, std::min(place, count - 1)));
    TabNavigation::focusFirstIn(next);
}
