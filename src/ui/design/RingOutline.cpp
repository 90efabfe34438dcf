#include "ui/design/RingOutline.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SetIfChanged.h"
#include "ui/design/SharedPictures.h"
#include "ui/design/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The line: 2 wide, inside the shape's edge, in the colour's own alpha.
constexpr qreal lineWidth = 2;

// The glow, of full strength at its strongest: under the line, then from the
// shape's edge out falling smoothly (a raised cosine, level where it starts and
// where it ends) to nothing `glowReach` out, as a blur of that radius fades, so
// that it shows no steps (outlines of falling strength each showed as a band). No
// wider than the outlines were by much: a breath repaints the band the glow covers.
constexpr qreal glowPeak = 0.5;
constexpr qreal glowReach = 12;

qreal glowAt(qreal outside)
{
    if (outside >= glowReach)
        return 0;
    return glowPeak * (0.5 + 0.5 * std::cos(M_PI * std::max<qreal>(0, outside) / glowReach));
}

// A picture around a square shape `out` in from its edge, past which, from the
// outer edge inwards, the drawing runs straight; its sides drawn `lineWidth` into
// the shape. `shape` is where the shape lies in it.
NinePatchPicture blankAround(qreal radius, qreal out, qreal scale, QRectF* shape)
{
    NinePatchPicture picture = NinePatchPicture::blank(qCeil((out + std::max<qreal>(0, radius) + 1) * scale));
    picture.depth = qCeil((out + lineWidth + 1) * scale);
    const qreal shapeSide = picture.image.width() / scale - 2 * out;
    *shape = QRectF(out, out, shapeSide, shapeSide);
    return picture;
}

// The line around a shape `out` in from the picture's edge.
NinePatchPicture linePicture(qreal radius, const QColor& color, qreal out, qreal scale)
{
    QRectF shape;
    NinePatchPicture picture = blankAround(radius, out, scale, &shape);
    ImagePainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(scale, scale);
    // the band between two rounded rectangles, the inner one rounded less by the
    // width (as a bordered rectangle is)
    const qreal r = std::max<qreal>(0, radius);
    QPainterPath band;
    band.setFillRule(Qt::OddEvenFill);
    band.addRoundedRect(shape, r, r);
    const qreal inner = std::max<qreal>(0, r - lineWidth);
    band.addRoundedRect(shape.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth), inner, inner);
    painter.fillPath(band, color);
    return picture;
}

// The glow around a shape `out` in from the picture's edge, worked out at each
// pixel from how far it lies outside the shape.
NinePatchPicture glowPicture(qreal radius, const QColor& color, qreal out, qreal scale)
{
    QRectF shape;
    NinePatchPicture picture = blankAround(radius, out, scale, &shape);
    const int side = picture.image.width();
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const qreal outside = SoftShadow::outside(shape, radius, QPointF((x + 0.5) / scale, (y + 0.5) / scale));
            // it ends where the line does inside the shape, antialiased as the line is
            const qreal covered = std::clamp<qreal>((outside + lineWidth) * scale + 0.5, 0, 1);
            QColor c = color;
            c.setAlphaF(float(glowAt(outside) * covered));
            line[x] = qPremultiply(c.rgba());
        }
    }
    return picture;
}

} // namespace

RingOutline::RingOutline(QQuickItem* parent) : PictureItem(parent) {}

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
    return glow ? glowReach : 0;
}

NinePatchPicture RingOutline::picture(qreal radius, const QColor& color, bool glow, qreal scale)
{
    return glow ? glowPicture(radius, color, reach(true), scale) : linePicture(radius, color, 0, scale);
}

std::pair<NinePatchPicture, NinePatchPicture> RingOutline::glowAndLine(qreal radius, const QColor& color, qreal scale)
{
    const qreal out = reach(true);
    return {glowPicture(radius, color, out, scale), linePicture(radius, color, out, scale)};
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
    const QString key =
        QStringLiteral("ring %1 %2 %3 %4").arg(keyOf(m_radius), m_color.name(QColor::HexArgb), keyOf(scale));
    if (!showsLine()) {
        PictureFrames frames = PictureFrames::still(
            [radius = m_radius, color = m_color, glow = m_glow, scale] { return picture(radius, color, glow, scale); });
        frames.sharedAs = key.arg(m_glow ? u"glow" : u"line");
        frames.opacity = [breath, rest = m_restOpacity, lit = m_litOpacity] {
            return breathOpacity(breath, rest, lit);
        };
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
        picture.image =
            laid(glow.image, breathOpacity(at, rest, lit), line.image, breathOpacity(at, lineRest, lineLit));
        return picture;
    };
    return frames;
}

QRectF RingOutline::outer() const
{
    const qreal out = reach(m_glow);
    return QRectF(-out, -out, width() + 2 * out, height() + 2 * out);
}
