#include "ui/design/NinePatchItem.h"

#include <QQuickWindow>

NinePatchItem::NinePatchItem(bool withMiddle, QQuickItem* parent) : QQuickItem(parent), m_withMiddle(withMiddle)
{
    setFlag(ItemHasContents);
}

void NinePatchItem::pictureChanged()
{
    m_pictureChanged = true;
    update();
}

void NinePatchItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void NinePatchItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemDevicePixelRatioHasChanged)
        pictureChanged();
    // Hidden, its next sync lets the pieces go: the software renderer walks every
    // node of the scene each frame, shown or not, and most cards hide a shadow or two.
    if (change == ItemVisibleHasChanged)
        update();
    QQuickItem::itemChange(change, data);
}

QSGNode* NinePatchItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<NinePatchNode*>(old);
    if (!isVisible() || !shows() || width() <= 0 || height() <= 0) {
        delete node;
        m_pictureChanged = true;
        return nullptr;
    }
    QQuickWindow* view = window();
    const qreal scale = view->effectiveDevicePixelRatio();
    if (!node) {
        node = new NinePatchNode(view, m_withMiddle);
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        node->setPicture(view, picture(scale));
        m_pictureChanged = false;
    }
    node->setRect(outer(), scale);
    syncNode(*node);
    return node;
}
