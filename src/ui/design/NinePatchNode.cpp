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

NinePatchNode::NinePatchNode(QQuickWindow* window, bool withMiddle) : m_window(window)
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
    m_window = window;
    m_border = picture.border;
    m_depth = picture.depth > 0 ? std::min(picture.depth, picture.border) : picture.border;
    if (m_middle)
        m_middle->setColor(picture.image.pixelColor(m_border, m_border));
    m_under = picture.image;
    m_over = {};
    // the pieces let go of the old textures before they go
    std::unique_ptr<QSGTexture> old = std::move(m_texture);
    m_texture.reset(m_window->createTextureFromImage(picture.image));
    show(m_texture.get());
    forgetLaid();
}

void NinePatchNode::show(QSGTexture* texture)
{
    if (texture == m_shown)
        return;
    m_shown = texture;
    for (QSGImageNode* edge : m_edges)
        edge->setTexture(texture);
}

void NinePatchNode::forgetLaid()
{
    if (m_laid.holds(m_shown))
        show(m_texture.get());
    m_laid.clear();
}

void NinePatchNode::setOverlay(const QImage& over, qreal rest, qreal lit)
{
    const QImage next = over.size() == m_under.size() ? over : QImage();
    if (next.cacheKey() == m_over.cacheKey() && rest == m_overRest && lit == m_overLit) {
        showOpacity();
        return;
    }
    m_over = next;
    m_overRest = rest;
    m_overLit = lit;
    forgetLaid();
    showOpacity();
}

namespace {

// Each channel of a premultiplied pixel times `f` / 255, rounded: two channels at a time.
QRgb scaled(QRgb pixel, uint f)
{
    const auto two = [f](uint channels) {
        const uint t = channels * f + 0x00800080;
        return ((t + ((t >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    };
    return two(pixel & 0x00ff00ff) | (two((pixel >> 8) & 0x00ff00ff) << 8);
}

} // namespace

QImage NinePatchNode::laid(const QImage& under, qreal underOpacity, const QImage& over, qreal overOpacity)
{
    QImage result(under.size(), QImage::Format_ARGB32_Premultiplied);
    const uint a = uint(std::lround(std::clamp<qreal>(underOpacity, 0, 1) * 255));
    const uint b = uint(std::lround(std::clamp<qreal>(overOpacity, 0, 1) * 255));
    for (int y = 0; y < result.height(); ++y) {
        const auto* lower = reinterpret_cast<const QRgb*>(under.constScanLine(y));
        const auto* upper = reinterpret_cast<const QRgb*>(over.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if ((upper[x] | lower[x]) == 0) { // most of an outline's picture is clear
                line[x] = 0;
                continue;
            }
            // premultiplied: the upper pixel, then what of the lower one shows through it
            const QRgb top = scaled(upper[x], b);
            line[x] = top + scaled(scaled(lower[x], a), 255 - qAlpha(top));
        }
    }
    return result;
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
    if (rest != m_rest || lit != m_lit)
        forgetLaid();
    m_rest = rest;
    m_lit = lit;
    setFlag(UsePreprocess, breath.running);
    showOpacity();
}

void NinePatchNode::showOpacity()
{
    if (m_over.isNull()) {
        setOpacity(breathOpacity(m_breath, m_rest, m_lit));
        show(m_texture.get());
        return;
    }
    setOpacity(1);
    show(m_laid.at(m_window, SteppedTextures::stepOf(m_breath.value()), [this](qreal value) {
        PacerState at;
        at.rest = value;
        return laid(m_under, breathOpacity(at, m_rest, m_lit), m_over, breathOpacity(at, m_overRest, m_overLit));
    }));
}

void NinePatchNode::preprocess()
{
    showOpacity();
}
