#include "ui/design/SoftShadow.h"

#include "ui/design/ImagePainter.h"

#include <QPainter>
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

SoftShadow::SoftShadow(QQuickItem* parent) : NinePatchItem(true, parent)
{
}

void SoftShadow::setRadius(qreal radius)
{
    if (assign(m_radius, radius))
        redraw();
}

void SoftShadow::setBlur(qreal blur)
{
    if (assign(m_blur, std::max<qreal>(0, blur)))
        redraw();
}

void SoftShadow::setStrength(qreal strength)
{
    if (assign(m_strength, strength))
        redraw();
}

void SoftShadow::setColor(const QColor& color)
{
    if (assign(m_color, color))
        redraw();
}

void SoftShadow::redraw()
{
    pictureChanged();
    Q_EMIT changed();
}

void SoftShadow::setOffsetY(qreal offsetY)
{
    if (assign(m_offsetY, offsetY)) {
        update();
        Q_EMIT changed();
    }
}

NinePatchPicture SoftShadow::picture(qreal scale) const
{
    return picture(m_radius, m_blur, m_color, m_strength, scale);
}

QRectF SoftShadow::outer() const
{
    const qreal reach = m_blur / 2; // of the outermost layer
    return QRectF(-reach, m_offsetY - reach, width() + 2 * reach, height() + 2 * reach);
}

NinePatchPicture SoftShadow::picture(qreal radius, qreal blur, const QColor& color, qreal strength, qreal scale)
{
    const qreal reach = blur / 2; // of the outermost layer
    const int layers = layerCount(blur);
    // Past this, from the outer edge inwards, every layer runs straight.
    const qreal corner = std::max(reach + std::max<qreal>(0, radius), 2 * reach) + 1;
    NinePatchPicture out = NinePatchPicture::blank(qCeil(corner * scale));
    const int side = out.image.width();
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
