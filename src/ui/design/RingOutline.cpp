#include "ui/design/RingOutline.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SetIfChanged.h"
#include "ui/design/SharedPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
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

RingOutline::RingOutline(QQuickItem* parent) : PictureItem(parent)
{
}

void RingOutline::opacityChanged()
{
    if (showsLine())
        pictureChanged();
    else
        update();
    Q_EMIT changed();
}

void RingOutline::setRestOpacity(qreal opacity)
{
    if (setIfChanged(m_restOpacity, opacity))
        opacityChanged();
}

void RingOutline::setLitOpacity(qreal opacity)
{
    if (setIfChanged(m_litOpacity, opacity))
        opacityChanged();
}

qreal RingOutline::breathOpacity(const PacerState& breath, qreal rest, qreal lit)
{
    return rest + (lit - rest) * breath.value();
}

qreal RingOutline::shownOpacity() const
{
    return breathOpacity(pacerState(), m_restOpacity, m_litOpacity);
}

qreal RingOutline::lineShownOpacity() const
{
    return breathOpacity(pacerState(), m_lineRestOpacity, m_lineLitOpacity);
}

void RingOutline::setLine(bool line)
{
    if (setIfChanged(m_line, line))
        redraw();
}

void RingOutline::setLineRestOpacity(qreal opacity)
{
    if (setIfChanged(m_lineRestOpacity, opacity))
        opacityChanged();
}

void RingOutline::setLineLitOpacity(qreal opacity)
{
    if (setIfChanged(m_lineLitOpacity, opacity))
        opacityChanged();
}

void RingOutline::redraw()
{
    pictureChanged();
    Q_EMIT changed();
}

void RingOutline::setRadius(qreal radius)
{
    if (setIfChanged(m_radius, radius))
        redraw();
}

void RingOutline::setColor(const QColor& color)
{
    if (setIfChanged(m_color, color))
        redraw();
}

void RingOutline::setGlow(bool glow)
{
    if (setIfChanged(m_glow, glow))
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

QImage RingOutline::laid(const QImage& under, qreal underOpacity, const QImage& over, qreal overOpacity)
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

PictureFrames RingOutline::frames(qreal scale) const
{
    const PacerState breath = pacerState();
    using SharedPictures::keyOf;
    const QString key = QStringLiteral("ring %1 %2 %3 %4").arg(keyOf(m_radius), m_color.name(QColor::HexArgb), keyOf(scale));
    if (!showsLine()) {
        PictureFrames frames = PictureFrames::still(
            [radius = m_radius, color = m_color, glow = m_glow, scale] { return picture(radius, color, glow, scale); });
        frames.sharedAs = key.arg(m_glow ? u"glow" : u"line");
        frames.opacity = [breath, rest = m_restOpacity, lit = m_litOpacity] { return breathOpacity(breath, rest, lit); };
        frames.moving = breath.running;
        return frames;
    }
    // The glow and the line laid together at each step of the breath, from the two
    // pictures drawn once while the look holds: kept while a node's steps hold them.
    const auto drawn = [&](bool line) {
        return SharedPictures::picture(key.arg(line ? u"glow's line" : u"glow under a line"), [&] {
            auto [glow, over] = glowAndLine(m_radius, m_color, scale);
            return line ? over : glow;
        });
    };
    PictureFrames frames;
    frames.stepped = true;
    frames.moving = breath.running;
    frames.frame = [breath] { return SteppedTextures::stepOf(breath.value()); };
    frames.draw = [glow = drawn(false), line = drawn(true), rest = m_restOpacity, lit = m_litOpacity,
                   lineRest = m_lineRestOpacity, lineLit = m_lineLitOpacity](qint64 step) {
        PacerState at;
        at.rest = SteppedTextures::valueOf(step);
        NinePatchPicture picture = glow;
        picture.image = laid(glow.image, breathOpacity(at, rest, lit), line.image, breathOpacity(at, lineRest, lineLit));
        return picture;
    };
    return frames;
}

QRectF RingOutline::outer() const
{
    const qreal out = reach(m_glow);
    return QRectF(-out, -out, width() + 2 * out, height() + 2 * out);
}
