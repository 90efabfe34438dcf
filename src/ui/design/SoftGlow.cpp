#include "ui/design/SoftGlow.h"

#include <QPainter>
#include <QtMath>
#include <QRadialGradient>

#include <algorithm>

SoftGlow::SoftGlow(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SoftGlow::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
    update();
}

void SoftGlow::setMiddleColor(const QColor& color)
{
    if (color == m_middle)
        return;
    m_middle = color;
    Q_EMIT changed();
    update();
}

void SoftGlow::setCore(qreal core)
{
    core = std::clamp(core, 0.0, 0.99);
    if (core == m_core)
        return;
    m_core = core;
    Q_EMIT changed();
    update();
}

void SoftGlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    const qreal side = std::max(newGeometry.width(), newGeometry.height());
    const qreal shrink = side > maxTextureSide ? maxTextureSide / side : 1.0;
    setTextureSize(QSize(std::max(1, qCeil(newGeometry.width() * shrink)), std::max(1, qCeil(newGeometry.height() * shrink))));
}

void SoftGlow::paint(QPainter* painter)
{
    const QRectF area = boundingRect();
    const qreal radius = std::min(area.width(), area.height()) / 2;
    if (radius <= 0)
        return;
    QRadialGradient gradient(area.center(), radius);
    auto faded = [](QColor c, qreal f) {
        c.setAlphaF(c.alphaF() * f);
        return c;
    };
    if (m_middle.isValid()) {
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(0.5, m_middle);
        gradient.setColorAt(1, faded(m_middle, 0));
    } else {
        // a disc seen through a blur: flat in the core, then a smooth fall to nothing
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(m_core, m_color);
        const qreal span = 1 - m_core;
        for (const qreal f : {0.25, 0.5, 0.75}) {
            const qreal eased = 0.5 + 0.5 * std::cos(f * M_PI); // 1 → 0, smoothstep-like
            gradient.setColorAt(m_core + f * span, faded(m_color, eased));
        }
        gradient.setColorAt(1, faded(m_color, 0));
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(area.center(), radius, radius);
}
