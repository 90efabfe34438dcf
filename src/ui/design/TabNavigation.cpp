#include "TabNavigation.h"

#include <QQuickItem>

#include <algorithm>

namespace {

// The delegate's place in its list, or -1 for anything else among its siblings and
// for a delegate set aside for reuse: marked "pooled" when it says so, else hidden,
// as a list hides the delegates it keeps.
int indexOf(const QQuickItem* item)
{
    const QVariant index = item->property("index");
    const QVariant pooled = item->property("pooled");
    if (!index.isValid() || (pooled.isValid() ? pooled.toBool() : !item->isVisible()))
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

void TabNavigation::bringWholeIntoSight(QQuickItem* item)
{
    for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem())
        if (at->inherits("QQuickFlickable")) {
            bringIntoSight(item, at->property("contentItem").value<QQuickItem*>(), at);
            return;
        }
}

int TabNavigation::neighbourByKey(int from, int count, int key)
{
    int step = 0;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down: step = 1; break;
    case Qt::Key_Left:
    case Qt::Key_Up: step = -1; break;
    default: return -1;
    }
    if (count <= 0)
        return -1;
    if (from < 0 || from >= count)
        return step > 0 ? 0 : count - 1;
    return std::clamp(from + step, 0, count - 1);
}

bool TabNavigation::focusFirstIn(QQuickItem* item)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    QQuickItem* control = item->activeFocusOnTab() ? item : item->nextItemInFocusChain(true);
    // with no control inside, the chain may come back to the item itself: no control
    if (!control || (control != item && !item->isAncestorOf(control)) || (control == item && !item->activeFocusOnTab()))
        return false;
    control->forceActiveFocus(Qt::TabFocusReason);
    return true;
}
