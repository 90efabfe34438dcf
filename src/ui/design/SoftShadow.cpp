#include "ui/design/SoftShadow.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <array>
#include <memory>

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

// The picture's texture and the nine pieces it is drawn as (the middle one a
// plain fill of the middle pixel's colour).
class ShadowNode : public QSGNode
{
public:
    std::unique_ptr<QSGTexture> texture;
    int border = 0; // device pixels
    QSize size;
    std::array<QSGImageNode*, 8> edges{};
    QSGRectangleNode* middle = nullptr;
};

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

SoftShadow::Picture SoftShadow::picture(qreal radius, qreal blur, const QColor& color, qreal strength, qreal scale)
{
    const qreal reach = blur / 2; // of the outermost layer
    const int layers = layerCount(blur);
    // Past this, from the outer edge inwards, every layer runs straight.
    const qreal corner = std::max(reach + std::max<qreal>(0, radius), 2 * reach) + 1;
    Picture out;
    out.border = qCeil(corner * scale);
    const int side = 2 * out.border + 1;
    out.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::transparent);
    QPainter painter(&out.image);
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
    auto* node = static_cast<ShadowNode*>(old);
    if (m_strength <= 0 || width() <= 0 || height() <= 0) {
        delete node;
        m_pictureChanged = true;
        return nullptr;
    }
    QQuickWindow* view = window();
    const qreal scale = view->effectiveDevicePixelRatio();
    if (!node) {
        node = new ShadowNode;
        for (QSGImageNode*& edge : node->edges) {
            edge = view->createImageNode();
            edge->setFiltering(QSGTexture::Nearest);
            node->appendChildNode(edge);
        }
        node->middle = view->createRectangleNode();
        node->appendChildNode(node->middle);
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        Picture p = picture(m_radius, m_blur, m_color, m_strength, scale);
        node->border = p.border;
        node->size = p.image.size();
        node->middle->setColor(p.image.pixelColor(p.border, p.border));
        node->texture.reset(view->createTextureFromImage(p.image));
        for (QSGImageNode* edge : node->edges)
            edge->setTexture(node->texture.get());
        m_pictureChanged = false;
    }

    // The outer edge of the outermost layer, cut into three by the corners' reach
    // (less when the shape is too small for two).
    // On whole device pixels, so that the pieces meet without a seam.
    const auto pixel = [scale](qreal v) { return std::floor(v * scale + 0.5) / scale; };
    const qreal reach = m_blur / 2;
    const QRectF outer(QPointF(pixel(-reach), pixel(m_offsetY - reach)),
                       QPointF(pixel(width() + reach), pixel(m_offsetY + height() + reach)));
    const qreal border = node->border / scale;
    const qreal bx = pixel(std::min(border, outer.width() / 2));
    const qreal by = pixel(std::min(border, outer.height() / 2));
    const qreal xs[] = {outer.left(), outer.left() + bx, outer.right() - bx, outer.right()};
    const qreal ys[] = {outer.top(), outer.top() + by, outer.bottom() - by, outer.bottom()};
    const int b = node->border;
    const int sx[] = {0, qRound(bx * scale), b, b + 1, node->size.width() - qRound(bx * scale), node->size.width()};
    const int sy[] = {0, qRound(by * scale), b, b + 1, node->size.height() - qRound(by * scale), node->size.height()};
    int piece = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            if (row == 1 && column == 1) {
                node->middle->setRect(target);
                continue;
            }
            // corners and edges from the picture's outer parts, the edges' middle pixel stretched
            const auto span = [](const int* s, int i) {
                return i == 0 ? QPair(s[0], s[1]) : i == 1 ? QPair(s[2], s[3]) : QPair(s[4], s[5]);
            };
            const auto [x0, x1] = span(sx, column);
            const auto [y0, y1] = span(sy, row);
            QSGImageNode* edge = node->edges[piece++];
            edge->setRect(target);
            edge->setSourceRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
        }
    }
    return node;
}
