#include "ui/design/SoftShadow.h"

#include "ui/design/ImagePainter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QtMath>

#include <algorithm>

namespace {

int layerCount(qreal blur)
{
    return std::max(1, qCeil(blur / 2));
}

// How far layer `i` reaches out past the shape (inward when negative): from a
// step inside the middle of the blur out to half the blur.
qreal layerGrowth(qreal blur, int i)
{
    return blur * (i + 1) / layerCount(blur) - blur / 2;
}

} // namespace

SoftShadow::SoftShadow(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void SoftShadow::setAndUpdate(qreal& field, qreal value)
{
    if (field == value)
        return;
    field = value;
    m_pictureChanged = true;
    Q_EMIT changed();
    update();
}

void SoftShadow::setRadius(qreal radius) { setAndUpdate(m_radius, radius); }
void SoftShadow::setBlur(qreal blur) { setAndUpdate(m_blur, std::max<qreal>(0, blur)); }
void SoftShadow::setStrength(qreal strength) { setAndUpdate(m_strength, strength); }

void SoftShadow::setOffsetY(qreal offsetY)
{
    if (m_offsetY == offsetY)
        return;
    m_offsetY = offsetY;
    Q_EMIT changed();
    update();
}

void SoftShadow::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    m_pictureChanged = true;
    Q_EMIT changed();
    update();
}

void SoftShadow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void SoftShadow::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemDevicePixelRatioHasChanged) {
        m_pictureChanged = true;
        update();
    }
    QQuickItem::itemChange(change, data);
}

NinePatchPicture SoftShadow::picture(qreal radius, qreal blur, const QColor& color, qreal strength, qreal scale)
{
    const qreal reach = blur / 2; // of the outermost layer
    const int layers = layerCount(blur);
    // Past this, from the outer edge inwards, every layer runs straight.
    const qreal corner = std::max(reach + std::max<qreal>(0, radius), 2 * reach) + 1;
    NinePatchPicture out;
    out.border = qCeil(corner * scale);
    const int side = 2 * out.border + 1;
    out.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::transparent);
    ImagePainter painter(&out.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(scale, scale);
    QColor layer = color;
    layer.setAlphaF(float(std::clamp<qreal>(strength / layers, 0, 1)));
    painter.setBrush(layer);
    const qreal shapeSide = side / scale - 2 * reach;
    for (int i = 0; i < layers; ++i) {
        const qreal grow = layerGrowth(blur, i);
        const qreal r = std::max<qreal>(0, radius + grow);
        painter.drawRoundedRect(QRectF(reach - grow, reach - grow, shapeSide + 2 * grow, shapeSide + 2 * grow), r, r);
    }
    return out;
}

QSGNode* SoftShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<NinePatchNode*>(old);
    if (m_strength <= 0 || width() <= 0 || height() <= 0) {
        delete node;
        m_pictureChanged = true;
        return nullptr;
    }
    QQuickWindow* view = window();
    const qreal scale = view->effectiveDevicePixelRatio();
    if (!node) {
        node = new NinePatchNode(view, true);
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        node->setPicture(view, picture(m_radius, m_blur, m_color, m_strength, scale));
        m_pictureChanged = false;
    }
    const qreal reach = m_blur / 2; // of the outermost layer
    node->setRect(QRectF(-reach, m_offsetY - reach, width() + 2 * reach, height() + 2 * reach), scale);
    return node;
}
