#include "ui/design/NinePatchNode.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

NinePatchPicture NinePatchPicture::blank(int border)
{
    const int side = 2 * border + 1;
    NinePatchPicture picture{QImage(side, side, QImage::Format_ARGB32_Premultiplied), border};
    picture.image.fill(Qt::transparent);
    return picture;
}

NinePatchNode::NinePatchNode(QQuickWindow* window, bool withMiddle)
{
    for (QSGImageNode*& edge : m_edges) {
        edge = window->createImageNode();
        edge->setFiltering(QSGTexture::Nearest);
        appendChildNode(edge);
    }
    if (withMiddle) {
        m_middle = window->createRectangleNode();
        appendChildNode(m_middle);
    }
}

NinePatchNode::~NinePatchNode() = default;

void NinePatchNode::setPicture(QQuickWindow* window, const NinePatchPicture& picture)
{
    m_border = picture.border;
    m_depth = picture.depth > 0 ? std::min(picture.depth, picture.border) : picture.border;
    if (m_middle)
        m_middle->setColor(picture.image.pixelColor(m_border, m_border));
    m_texture.reset(window->createTextureFromImage(picture.image));
    for (QSGImageNode* edge : m_edges)
        edge->setTexture(m_texture.get());
}

void NinePatchNode::setRect(const QRectF& outer, qreal scale)
{
    const auto pixel = [scale](qreal v) { return std::floor(v * scale + 0.5) / scale; };
    const QRectF rect(QPointF(pixel(outer.left()), pixel(outer.top())), QPointF(pixel(outer.right()), pixel(outer.bottom())));
    // a shape too small for two corners shows what fits of them
    const qreal border = m_border / scale;
    const qreal bx = pixel(std::min(border, rect.width() / 2));
    const qreal by = pixel(std::min(border, rect.height() / 2));
    const qreal xs[] = {rect.left(), rect.left() + bx, rect.right() - bx, rect.right()};
    const qreal ys[] = {rect.top(), rect.top() + by, rect.bottom() - by, rect.bottom()};
    const int side = 2 * m_border + 1;
    const int cx = int(std::lround(bx * scale));
    const int cy = int(std::lround(by * scale));
    const QPair<int, int> columns[] = {{0, cx}, {m_border, m_border + 1}, {side - cx, side}};
    const QPair<int, int> rows[] = {{0, cy}, {m_border, m_border + 1}, {side - cy, side}};
    int piece = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            if (row == 1 && column == 1) {
                if (m_middle)
                    m_middle->setRect(target);
                continue;
            }
            QRectF source(QPointF(columns[column].first, rows[row].first),
                          QPointF(columns[column].second, rows[row].second));
            // a side of an outline: only as deep as its drawing
            if ((row == 1) != (column == 1) && m_depth < m_border) {
                const bool across = column == 1; // the top or the bottom side
                const qreal depth = std::min<qreal>(m_depth, across ? source.height() : source.width());
                const bool near = across ? row == 0 : column == 0;
                if (across && near) {
                    target.setBottom(target.top() + depth / scale);
                    source.setBottom(source.top() + depth);
                } else if (across) {
                    target.setTop(target.bottom() - depth / scale);
                    source.setTop(source.bottom() - depth);
                } else if (near) {
                    target.setRight(target.left() + depth / scale);
                    source.setRight(source.left() + depth);
                } else {
                    target.setLeft(target.right() - depth / scale);
                    source.setLeft(source.right() - depth);
                }
            }
            QSGImageNode* edge = m_edges[piece++];
            edge->setRect(target);
            edge->setSourceRect(source);
        }
    }
}

qreal NinePatchNode::breathOpacity(const PacerState& breath, qreal rest, qreal lit)
{
    return rest + (lit - rest) * breath.value();
}

void NinePatchNode::setBreath(const PacerState& breath, qreal rest, qreal lit)
{
    m_breath = breath;
    m_rest = rest;
    m_lit = lit;
    setFlag(UsePreprocess, breath.running);
    setOpacity(breathOpacity(breath, rest, lit));
}

void NinePatchNode::preprocess()
{
    setOpacity(breathOpacity(m_breath, m_rest, m_lit));
}
