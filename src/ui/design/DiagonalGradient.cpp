#include "ui/design/DiagonalGradient.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>

namespace {

// The picture and the texture made of it: the texture is the one copy kept.
class GradientNode : public QSGNode
{
public:
    explicit GradientNode(QQuickWindow* window) : m_image(window->createImageNode())
    {
        m_image->setFiltering(QSGTexture::Linear);
        appendChildNode(m_image);
    }

    void setPicture(QQuickWindow* window, const QImage& image)
    {
        m_texture.reset(window->createTextureFromImage(image));
        m_image->setTexture(m_texture.get());
    }
    void setRect(const QRectF& rect) { m_image->setRect(rect); }

private:
    QSGImageNode* m_image;
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

DiagonalGradient::DiagonalGradient(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void DiagonalGradient::setFrom(const QColor& color)
{
    if (color == m_from)
        return;
    m_from = color;
    Q_EMIT changed();
    repaint();
}

void DiagonalGradient::setTo(const QColor& color)
{
    if (color == m_to)
        return;
    m_to = color;
    Q_EMIT changed();
    repaint();
}

void DiagonalGradient::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    Q_EMIT changed();
    repaint();
}

void DiagonalGradient::repaint()
{
    m_pictureChanged = true;
    update();
}

void DiagonalGradient::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

void DiagonalGradient::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // Shown again, it paints anew; hidden, its next sync lets the picture go.
    if (change == ItemVisibleHasChanged)
        repaint();
}

void DiagonalGradient::paint(QPainter* painter) const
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

QSGNode* DiagonalGradient::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    auto* gradient = static_cast<GradientNode*>(node);
    const QRectF area = boundingRect();
    // A hidden item keeps no picture: most cards hide theirs (one is running).
    if (area.isEmpty() || !window() || !isVisible()) {
        delete gradient;
        return nullptr;
    }
    if (!gradient) {
        gradient = new GradientNode(window());
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        const qreal scale = window()->effectiveDevicePixelRatio();
        QImage image((area.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter);
        painter.end();
        gradient->setPicture(window(), image);
        m_pictureChanged = false;
    }
    gradient->setRect(area);
    return gradient;
}
