#include "ui/design/RingOutline.h"

#include "ui/design/ImagePainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <span>

namespace {

struct Outline
{
    qreal grow; // how far its outer edge lies outside the shape
    qreal width; // inwards from there
    qreal alpha; // of the colour's own, for the line; of full strength, for the glow
};

constexpr Outline lineOutline[] = {{0, 2, 1}};
constexpr Outline glowLines[] = {{2, 3, 0.45}, {5, 3, 0.35}, {8, 3, 0.25}, {11, 3, 0.15}};

std::span<const Outline> outlinesOf(bool glow)
{
    return glow ? std::span<const Outline>(glowLines) : std::span<const Outline>(lineOutline);
}

// How far in from the shape's edge the outlines draw.
qreal insideOf(std::span<const Outline> outlines)
{
    qreal inside = 0;
    for (const Outline& o : outlines)
        inside = std::max(inside, o.width - o.grow);
    return inside;
}

// The outlines around a square shape `out` in from the picture's edge, drawn no
// deeper than `inside` into it; a glow's alphas are of full strength.
NinePatchPicture drawn(qreal radius, const QColor& color, std::span<const Outline> outlines, bool glow, qreal out,
                       qreal inside, qreal scale)
{
    // past this, from the outer edge inwards, every outline runs straight
    NinePatchPicture picture = NinePatchPicture::blank(qCeil((out + std::max<qreal>(0, radius) + 1) * scale));
    const int side = picture.image.width();
    ImagePainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(scale, scale);
    // the sides are drawn no deeper than the innermost outline's inner edge
    picture.depth = qCeil((out + inside + 1) * scale);
    const qreal shapeSide = side / scale - 2 * out;
    const QRectF shape(out, out, shapeSide, shapeSide);
    for (const Outline& o : outlines) {
        // an outline is the band between two rounded rectangles, the inner one
        // rounded less by the width (as a bordered rectangle is)
        const QRectF outer = shape.adjusted(-o.grow, -o.grow, o.grow, o.grow);
        const qreal r = std::max<qreal>(0, radius + o.grow);
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        band.addRoundedRect(outer, r, r);
        band.addRoundedRect(outer.adjusted(o.width, o.width, -o.width, -o.width), std::max<qreal>(0, r - o.width),
                            std::max<qreal>(0, r - o.width));
        QColor c = color;
        c.setAlphaF(float(glow ? o.alpha : color.alphaF() * o.alpha));
        painter.fillPath(band, c);
    }
    return picture;
}

} // namespace

RingOutline::RingOutline(QQuickItem* parent)
    : NinePatchItem(false, parent), m_breath(this, [this] { Q_EMIT changed(); })
{
}

void RingOutline::setBreath(Pacer* breath)
{
    m_breath.set(breath);
}

void RingOutline::setRestOpacity(qreal opacity)
{
    if (assign(m_restOpacity, opacity)) {
        update();
        Q_EMIT changed();
    }
}

void RingOutline::setLitOpacity(qreal opacity)
{
    if (assign(m_litOpacity, opacity)) {
        update();
        Q_EMIT changed();
    }
}

qreal RingOutline::shownOpacity() const
{
    return NinePatchNode::breathOpacity(m_breath.state(), m_restOpacity, m_litOpacity);
}

qreal RingOutline::lineShownOpacity() const
{
    return NinePatchNode::breathOpacity(m_breath.state(), m_lineRestOpacity, m_lineLitOpacity);
}

void RingOutline::syncNode(NinePatchNode& node) const
{
    node.setBreath(m_breath.state(), m_restOpacity, m_litOpacity);
    node.setOverlay(m_linePicture, m_lineRestOpacity, m_lineLitOpacity);
}

void RingOutline::setLine(bool line)
{
    if (assign(m_line, line))
        redraw();
}

void RingOutline::setLineRestOpacity(qreal opacity)
{
    if (assign(m_lineRestOpacity, opacity)) {
        update();
        Q_EMIT changed();
    }
}

void RingOutline::setLineLitOpacity(qreal opacity)
{
    if (assign(m_lineLitOpacity, opacity)) {
        update();
        Q_EMIT changed();
    }
}

void RingOutline::redraw()
{
    pictureChanged();
    Q_EMIT changed();
}

void RingOutline::setRadius(qreal radius)
{
    if (assign(m_radius, radius))
        redraw();
}

void RingOutline::setColor(const QColor& color)
{
    if (assign(m_color, color))
        redraw();
}

void RingOutline::setGlow(bool glow)
{
    if (assign(m_glow, glow))
        redraw();
}

qreal RingOutline::reach(bool glow)
{
    return glow ? glowLines[std::size(glowLines) - 1].grow : 0;
}

NinePatchPicture RingOutline::picture(qreal radius, const QColor& color, bool glow, qreal scale)
{
    return drawn(radius, color, outlinesOf(glow), glow, reach(glow), insideOf(outlinesOf(glow)), scale);
}

std::pair<NinePatchPicture, NinePatchPicture> RingOutline::glowAndLine(qreal radius, const QColor& color, qreal scale)
{
    const qreal out = reach(true);
    const qreal inside = std::max(insideOf(glowLines), insideOf(lineOutline));
    return {drawn(radius, color, glowLines, true, out, inside, scale),
            drawn(radius, color, lineOutline, false, out, inside, scale)};
}

NinePatchPicture RingOutline::picture(qreal scale) const
{
    if (!showsLine()) {
        m_linePicture = {};
        return picture(m_radius, m_color, m_glow, scale);
    }
    auto [glow, line] = glowAndLine(m_radius, m_color, scale);
    m_linePicture = line.image;
    return glow;
}

QRectF RingOutline::outer() const
{
    const qreal out = reach(m_glow);
    return QRectF(-out, -out, width() + 2 * out, height() + 2 * out);
}
