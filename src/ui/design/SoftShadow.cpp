#include "ui/design/SoftShadow.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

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

qreal SoftShadow::outside(const QRectF& shape, qreal radius, QPointF point)
{
    const qreal r = std::clamp<qreal>(radius, 0, std::min(shape.width(), shape.height()) / 2);
    const qreal qx = std::abs(point.x() - shape.center().x()) - (shape.width() / 2 - r);
    const qreal qy = std::abs(point.y() - shape.center().y()) - (shape.height() / 2 - r);
    return std::hypot(std::max<qreal>(qx, 0), std::max<qreal>(qy, 0)) + std::min<qreal>(std::max(qx, qy), 0) - r;
}

qreal SoftShadow::opacityAt(qreal blur, qreal strength, qreal scale, qreal outside)
{
    const int layers = layerCount(blur);
    // Each layer's edge spreads inwards over the step to the next one instead of
    // one antialiased pixel: the same fall-off without the faint stripes a stack of
    // sharp edges leaves in a wide blur, and nothing past the outermost layer,
    // where the picture ends.
    const qreal spread = std::max(blur / layers, 1 / scale);
    const qreal alpha = std::clamp<qreal>(strength / layers, 0, 1);
    // the layers laid over each other, as painting them one by one would
    qreal clear = 1;
    for (int i = 0; i < layers; ++i)
        clear *= 1 - alpha * std::clamp<qreal>((layerGrowth(blur, i) - outside) / spread, 0, 1);
    return 1 - clear;
}

NinePatchPicture SoftShadow::picture(qreal radius, qreal blur, const QColor& color, qreal strength, qreal scale)
{
    const qreal reach = blur / 2; // of the outermost layer
    // Past this, from the outer edge inwards, every layer runs straight.
    const qreal corner = std::max(reach + std::max<qreal>(0, radius), 2 * reach) + 1;
    NinePatchPicture out = NinePatchPicture::blank(qCeil(corner * scale));
    const int side = out.image.width();
    const qreal extent = side / scale;
    const QRectF shape(reach, reach, extent - 2 * reach, extent - 2 * reach);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const QPointF middle((x + 0.5) / scale, (y + 0.5) / scale); // of the pixel
            QColor c = color;
            c.setAlphaF(float(opacityAt(blur, strength, scale, outside(shape, radius, middle))));
            line[x] = qPremultiply(c.rgba());
        }
    }
    return out;
}
