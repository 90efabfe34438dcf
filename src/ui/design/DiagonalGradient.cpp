#include "ui/design/DiagonalGradient.h"

#include "ui/design/ImagePainter.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The picture and the texture made of it, shown in bands across its width (see
// `pieceRows`): the texture is the one copy kept. The bands are made with the node:
// the software renderer places a node added under a live one of this kind as if at
// the window's origin, so a picture of another height takes a new node.
class GradientNode : public QSGNode
{
public:
    GradientNode(QQuickWindow* window, int pieces) : m_window(window)
    {
        for (int i = 0; i < pieces; ++i) {
            QSGImageNode* piece = window->createImageNode();
            piece->setFiltering(QSGTexture::Linear);
            appendChildNode(piece);
        }
    }

    static int piecesFor(const QSize& picture)
    {
        return (picture.height() + DiagonalGradient::pieceRows - 1) / DiagonalGradient::pieceRows;
    }

    void setPicture(const QImage& image)
    {
        // the pieces let go of the old texture before it goes
        std::unique_ptr<QSGTexture> old = std::move(m_texture);
        m_texture.reset(m_window->createTextureFromImage(image));
        m_pictureSize = image.size();
        m_shownAt = {};
        for (QSGNode* piece = firstChild(); piece; piece = piece->nextSibling())
            static_cast<QSGImageNode*>(piece)->setTexture(m_texture.get());
    }

    // Whole device pixels from `topLeft`, `scale` of them to a point.
    void place(QPointF topLeft, qreal scale)
    {
        const QRectF at(topLeft, QSizeF(m_pictureSize) / scale);
        if (at == m_shownAt)
            return;
        m_shownAt = at;
        int top = 0;
        for (QSGNode* node = firstChild(); node; node = node->nextSibling()) {
            auto* piece = static_cast<QSGImageNode*>(node);
            const int rows = std::min(DiagonalGradient::pieceRows, m_pictureSize.height() - top);
            piece->setSourceRect(QRectF(0, top, m_pictureSize.width(), rows));
            piece->setRect(QRectF(topLeft.x(), topLeft.y() + top / scale, at.width(), rows / scale));
            top += rows;
        }
    }

private:
    QQuickWindow* m_window;
    std::unique_ptr<QSGTexture> m_texture;
    QSize m_pictureSize;
    QRectF m_shownAt;
};

QSize pictureSize(const QRectF& area, qreal scale)
{
    return QSize(std::ceil(area.width() * scale), std::ceil(area.height() * scale)).expandedTo(QSize(1, 1));
}

} // namespace

DiagonalGradient::DiagonalGradient(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

template<typename T>
void DiagonalGradient::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
    repaint();
}

void DiagonalGradient::setFrom(const QColor& color)
{
    assign(m_from, color);
}

void DiagonalGradient::setTo(const QColor& color)
{
    assign(m_to, color);
}

void DiagonalGradient::setRadius(qreal radius)
{
    assign(m_radius, radius);
}

void DiagonalGradient::setSheen(const QColor& color)
{
    assign(m_sheen, color);
}

void DiagonalGradient::setBorder(const QColor& color)
{
    assign(m_border, color);
}

void DiagonalGradient::setBorderWidth(qreal width)
{
    assign(m_borderWidth, width);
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
    // the sheen: from the top edge, clear from the middle down
    if (m_sheen.alpha() > 0) {
        QLinearGradient sheen(0, 0, 0, area.height() / 2);
        sheen.setColorAt(0, m_sheen);
        sheen.setColorAt(1, QColor(m_sheen.red(), m_sheen.green(), m_sheen.blue(), 0));
        painter->setBrush(sheen);
        painter->drawRoundedRect(area, m_radius, m_radius);
    }
    painter->setBrush(brush);
    painter->drawRoundedRect(area, m_radius, m_radius);
    // the outline: the band inside the edge, its inner edge rounded less by the
    // width, as a bordered rectangle draws it
    if (m_border.alpha() > 0 && m_borderWidth > 0) {
        // on whole pixels, where a bordered rectangle of the item's size draws it
        const QRectF edge(area.topLeft(), QSizeF(std::ceil(area.width()), std::ceil(area.height())));
        const qreal inner = std::max<qreal>(0, m_radius - m_borderWidth);
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        band.addRoundedRect(edge, m_radius, m_radius);
        band.addRoundedRect(edge.adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth), inner, inner);
        painter->fillPath(band, m_border);
    }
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
    if (!gradient)
        m_pictureChanged = true;
    if (m_pictureChanged) {
        const qreal scale = window()->effectiveDevicePixelRatio();
        QImage image(pictureSize(area, scale), QImage::Format_ARGB32_Premultiplied);
        if (!gradient || gradient->childCount() != GradientNode::piecesFor(image.size())) {
            delete gradient;
            gradient = new GradientNode(window(), GradientNode::piecesFor(image.size()));
        }
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            ImagePainter painter(&image);
            paint(&painter);
        }
        gradient->setPicture(image);
        m_pictureChanged = false;
    }
    // whole pixels, the last one only partly covered: shown as drawn, not stretched
    const qreal scale = window()->effectiveDevicePixelRatio();
    gradient->place(area.topLeft(), scale);
    return gradient;
}
