#include "TabNavigation.h"

#include <QQuickItem>

#include <algorithm>

namespace {

// The delegate's place in its list, or -1 for anything else among its siblings.
int indexOf(const QQuickItem* item)
{
    const QVariant index = item->property("index");
    if (!index.isValid() || item->property("pooled").toBool())
        return -1;
    return index.toInt();
}

} // namespace

void TabNavigation::keepInIndexOrder(QQuickItem* item)
{
    const int index = item && item->parentItem() ? indexOf(item) : -1;
    if (index < 0)
        return;
    QQuickItem* before = nullptr; // the first sibling that comes after it
    QQuickItem* after = nullptr;  // the last sibling that comes before it
    int beforeIndex = 0, afterIndex = 0;
    for (QQuickItem* other : item->parentItem()->childItems()) {
        const int otherIndex = other == item ? -1 : indexOf(other);
        if (otherIndex < 0)
            continue;
        if (otherIndex > index && (!before || otherIndex < beforeIndex)) {
            before = other;
            beforeIndex = otherIndex;
        }
        if (otherIndex < index && (!after || otherIndex > afterIndex)) {
            after = other;
            afterIndex = otherIndex;
        }
    }
    if (before)
        item->stackBefore(before);
    else if (after)
        item->stackAfter(after);
}

void TabNavigation::bringIntoSight(QQuickItem* item, QQuickItem* within, QQuickItem* viewport)
{
    if (!item || !within || !viewport || !within->isAncestorOf(item))
        return;
    auto* content = viewport->property("contentItem").value<QQuickItem*>();
    if (!content)
        return;
    const QRectF shown = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal height = viewport->height();
    qreal y = viewport->property("contentY").toReal();
    if (shown.bottom() + margin > y + height)
        y = shown.bottom() + margin - height;
    if (shown.top() - margin < y)
        y = shown.top() - margin;
    // a list's content starts at its origin, above 0 when it has a header
    const qreal first = viewport->property("originY").toReal();
    const qreal last = first + viewport->property("contentHeight").toReal() - height;
    viewport->setProperty("contentY", std::max(first, std::min(last, y)));
}

bool TabNavigation::focusFirstIn(QQuickItem* item)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    QQuickItem* control = item->activeFocusOnTab() ? item : item->nextItemInFocusChain(true);
    if (!control || (control != item && !item->isAncestorOf(control)))
        return false;
    control->forceActiveFocus(Qt::TabFocusReason);
    return true;
}
