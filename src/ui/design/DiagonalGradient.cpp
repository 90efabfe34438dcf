#include "ui/design/DiagonalGradient.h"

#include <QLinearGradient>
#include <QPainter>

DiagonalGradient::DiagonalGradient(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DiagonalGradient::setFrom(const QColor& color)
{
    if (color == m_from)
        return;
    m_from = color;
    Q_EMIT changed();
    update();
}

void DiagonalGradient::setTo(const QColor& color)
{
    if (color == m_to)
        return;
    m_to = color;
    Q_EMIT changed();
    update();
}

void DiagonalGradient::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    Q_EMIT changed();
    update();
}

void DiagonalGradient::paint(QPainter* painter)
{
    const QRectF area = boundingRect();
    if (area.isEmpty())
        return;
    // from (0, 0) to (1, 1) of the unit square, which the brush stretches to the item
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    QBrush brush(gradient);
    brush.setTransform(QTransform::fromScale(area.width(), area.height()));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(area, m_radius, m_radius);
}
