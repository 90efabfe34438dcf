/*
 * Arranges items of given sizes in wrapped lines and applies the result to the children of a Qt
 * Quick item. breakLines decides which items share a line, and both size and place build on it, so
 * measured height and positions agree when they get the same width and spacing. PillFlow gathers
 * changes to children, spacing or width through polish() and does the layout once in
 * updatePolish().
 */
#include "PillFlowLayout.h"

#include <algorithm>

QList<FlowLines::Line> FlowLines::breakLines(const QList<QSizeF>& sizes, qreal maxWidth, qreal hSpacing)
{
    QList<Line> lines;
    Line current;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF s = sizes.at(i);
        if (!current.indices.isEmpty()) {
            // With a width of 100 and a spacing of 8, items of 40, 40 and 40 give 88 for the first
            // two; the third would make 136 and starts a new line. The first item of a line skips
            // this test, so an oversized one is still placed.
            if (current.width + hSpacing + s.width() > maxWidth) {
                lines.append(current);
                current = {};
            } else {
                current.width += hSpacing;
            }
        }
        current.indices.append(i);
        current.width += s.width();
        current.height = std::max(current.height, s.height());
    }
    // The loop stores a line only when the next one begins, so the last is added here; no items
    // give no lines.
    if (!current.indices.isEmpty())
        lines.append(current);
    return lines;
}

QSizeF FlowLines::size(const QList<QSizeF>& sizes, qreal proposedWidth, qreal hSpacing, qreal vSpacing)
{
    const QList<Line> lines = breakLines(sizes, proposedWidth, hSpacing);
    qreal height = 0;
    qreal widest = 0;
    for (const Line& line : lines) {
        height += line.height;
        widest = std::max(widest, line.width);
    }
    // Spacing goes between lines only: two lines of height 20 with a spacing of 8 make 48.
    if (!lines.isEmpty())
        height += vSpacing * (lines.size() - 1);
    return {proposedWidth == unlimited ? widest : proposedWidth, height};
}

QList<QPointF> FlowLines::place(const QList<QSizeF>& sizes, const QRectF& bounds, qreal hSpacing, qreal vSpacing,
                                Qt::Alignment alignment)
{
    QList<QPointF> points(sizes.size());
    qreal top = bounds.top();
    for (const Line& line : breakLines(sizes, bounds.width(), hSpacing)) {
        // A line of 88 in a width of 100 starts 6 from the left edge.
        qreal x = bounds.left() + (bounds.width() - line.width) / 2;
        if (alignment & Qt::AlignLeft)
            x = bounds.left();
        else if (alignment & Qt::AlignRight)
            x = bounds.right() - line.width;
        for (const int i : line.indices) {
            const QSizeF s = sizes.at(i);
            // Lower items are centred in the height of their line.
            points[i] = QPointF(x, top + (line.height - s.height()) / 2);
            x += s.width() + hSpacing;
        }
        top += line.height + vSpacing;
    }
    return points;
}

PillFlow::PillFlow(QQuickItem* parent) : QQuickItem(parent)
{
    connect(this, &PillFlow::spacingChanged, this, &QQuickItem::polish);
}

void PillFlow::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemChildAddedChange) {
        // The layout reads implicit sizes and visibility, so a change in these must trigger a new
        // one.
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        polish();
    QQuickItem::itemChange(change, data);
}

void PillFlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is left out because the layout depends on width alone, and updatePolish() itself
    // changes the implicit height.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void PillFlow::updatePolish()
{
    QList<QQuickItem*> items;
    QList<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        // Hidden children take no space. Skipping here keeps items and sizes parallel, which the
        // index loop below relies on.
        if (!child->isVisible() || (child->implicitWidth() <= 0 && child->implicitHeight() <= 0))
            continue; // a Repeater among the children
        items.append(child);
        sizes.append({child->implicitWidth(), child->implicitHeight()});
    }
    // With unlimited width no line breaks, so this is the natural width on one line.
    const QSizeF oneLine = FlowLines::size(sizes, FlowLines::unlimited, m_hSpacing, m_vSpacing);
    // Before a width is set the children are laid out on one line.
    const qreal w = width() > 0 ? width() : oneLine.width();
    // The height of 0 does no harm, as place() uses only the left, top and width of the bounds.
    const QList<QPointF> points = FlowLines::place(sizes, QRectF(0, 0, w, 0), m_hSpacing, m_vSpacing);
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setSize(sizes[i]);
        items[i]->setPosition(points[i]);
    }
    setImplicitWidth(oneLine.width());
    // Measured at the real width, so wrapping makes the item ask for more height, while its
    // implicit width stays that of one line.
    setImplicitHeight(FlowLines::size(sizes, w, m_hSpacing, m_vSpacing).height());
}
