#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// The keyboard's way through a page: Tab through a list's delegates in their
// order, the control that takes the focus in sight, a part's first control.
class TabNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Room kept between what takes the focus and the page's edge.
    Q_PROPERTY(qreal sightMargin READ sightMargin CONSTANT)
public:
    using QObject::QObject;

    static constexpr qreal margin = 16;
    qreal sightMargin() const { return margin; }

    // Tab goes through a list's delegates in the order of their parent's children.
    // A list makes and reuses delegates as they come into sight, so that order
    // drifts from the list's own; this puts a delegate back in its place by its
    // "index", among the siblings that have one and are not set aside for reuse
    // ("pooled", or hidden when a delegate does not say).
    Q_INVOKABLE static void keepInIndexOrder(QQuickItem* item);

    // Scrolls `viewport` (a Flickable) the least that shows `item` whole with a
    // margin, when `item` lies within `within`; the top wins when it cannot all show.
    Q_INVOKABLE static void bringIntoSight(QQuickItem* item, QQuickItem* within, QQuickItem* viewport);
    // The same in the nearest Flickable that holds `item`.
    Q_INVOKABLE static void bringWholeIntoSight(QQuickItem* item);

    // The arrows in a group of `count` choices: Right and Down step on, Left and Up
    // back, stopping at the ends; from none (-1), the first or the last. -1 for a
    // key that is no arrow, or an empty group.
    Q_INVOKABLE static int neighbourByKey(int from, int count, int key);

    // Gives the focus, as Tab would, to the first control inside `item` (or to
    // `item` itself when it is one); false when it holds none that can take it.
    Q_INVOKABLE static bool focusFirstIn(QQuickItem* item);
};
