/*
 * Turns a card's state into parts, beneath first, and each part into a picture piece for the base
 * class to show. Setters, the theme and resizing write the stored state and emit `changed`; from
 * that state `partsOf` decides which parts there are and `pieces` how each is painted. The
 * painting waits in closures that hold their own copies, under a text key of what shows, so that
 * cards with equal keys can share a picture. The theme is looked up once, after the item is
 * complete.
 */
#include "ui/design/CardBackdrop.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/Looks.h"
#include "ui/design/SetIfChanged.h"
#include "ui/design/SharedPictures.h"
#include "ui/design/Theme.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// Each channel moves on its own, alpha too: from alpha 0 to 0.6, a `t` of 0.5 gives 0.3. Qt's
// transparent is black, so an outline coming from it is also darker than the accent on its way.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const auto at = [t](float from, float to) { return from + (to - from) * float(t); };
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                            at(a.alphaF(), b.alphaF()));
}

bool between(qreal v)
{
    return v > 0 && v < 1;
}

// The alpha is part of the name, so colours that differ only in opacity get different keys; an
// invalid colour gets a mark of its own rather than passing for black.
QString colorKey(const QColor& c)
{
    return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("-");
}

// Everything a part's picture shows, in a key: alike keys draw alike.
QString lookOf(const CardBackdrop::Part& part, qreal radius)
{
    using SharedPictures::keyOf;
    // The radius is handed in because shadow parts do not fill in `look.radius`. The part's
    // opacity is left out on purpose of the key: a fading part keeps one picture.
    QString key =
        QStringLiteral("%1 %2 %3 %4").arg(part.name, keyOf(radius), colorKey(part.color), colorKey(part.paper));
    for (const SoftShadow::Layer& l : part.layers)
        key +=
            QStringLiteral(" %1/%2/%3/%4").arg(keyOf(l.blur), keyOf(l.offsetY), keyOf(l.strength), colorKey(l.color));
    const DiagonalGradient::Look& look = part.look;
    key += QStringLiteral(" %1 %2 %3 %4 %5")
               .arg(colorKey(look.from), colorKey(look.to), colorKey(look.sheen), colorKey(look.border),
                    keyOf(look.borderWidth));
    return key;
}

// A surface or a fill whose look is the same all along its edges: drawn as a small
// picture and stretched.
bool stretches(const CardBackdrop::Part& part)
{
    const DiagonalGradient::Look& look = part.look;
    return look.sheen.alpha() == 0 && look.from == look.to;
}

// The border of a stretched picture of `part` on a card `height` high, 0 where it
// is drawn whole: past a corner's worth a plain surface runs straight every way,
// and one with a sheen runs straight across (the sheen fades from the top edge to
// the middle): its picture is as high as the card, stretched only along the width.
int stretchedBorder(const CardBackdrop::Part& part, qreal height, qreal scale)
{
    // In device pixels: radius 14 and outline 1 at scale 1.5 give (14 + 1 + 1) * 1.5 = 24.
    const int corner = qCeil((part.look.radius + part.look.borderWidth + 1) * scale);
    if (stretches(part))
        return corner;
    // A diagonal gradient changes along both directions, so no row or column of it can be
    // repeated.
    if (part.look.from != part.look.to)
        return 0;
    // The largest border that leaves a pixel between the two halves: a height of 60 at scale 1
    // gives 29. A height of 30 gives 14, less than the 16 a corner of radius 14 needs, and the
    // card is drawn whole.
    const int half = int(std::floor((height * scale - 1) / 2));
    return half >= corner ? half : 0;
}

void paintSurface(const CardBackdrop::Part& part, QPainter* painter, const QRectF& area)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // The paper goes down first, as the look over it may be translucent. A fill keeps the
    // transparent default and skips this.
    if (part.paper.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(part.paper);
        painter->drawRoundedRect(area, part.look.radius, part.look.radius);
    }
    part.look.paint(painter, area);
}

} // namespace

CardBackdrop::CardBackdrop(QQuickItem* parent) : PictureItem(parent) {}

// All the properties share one signal, so a change to any field makes every binding on the card
// read again, those on derived values such as `pieceNames` included.
template <typename T> void CardBackdrop::set(T& field, const T& value)
{
    if (setIfChanged(field, value))
        lookChanged();
}

void CardBackdrop::lookChanged()
{
    update();
    Q_EMIT changed();
}

void CardBackdrop::componentComplete()
{
    // The base call comes first, since `followTheme` gives up until the item counts as complete.
    PictureItem::componentComplete();
    followTheme();
}

// Leaving a window also reports a scene change, but with a null window, so only arriving in one
// looks for the theme.
void CardBackdrop::itemChange(ItemChange change, const ItemChangeData& data)
{
    // one made outside QML is complete from the start: it takes its theme once shown
    if (change == ItemSceneChange && data.window)
        followTheme();
    PictureItem::itemChange(change, data);
}

void CardBackdrop::followTheme()
{
    // Completion and a scene change both lead here; the first to find the item complete connects,
    // and `m_theme` then keeps a second connection from being made.
    if (m_theme || !isComponentComplete())
        return;
    m_theme = Theme::of(this);
    connect(m_theme, &Theme::colorsChanged, this, &CardBackdrop::colorsChanged);
    // The signal tells only of later changes, so the present colours are copied once by hand.
    colorsChanged();
}

void CardBackdrop::colorsChanged()
{
    set(m_colors, m_theme->colors());
}

void CardBackdrop::setStroke(const QColor& stroke)
{
    set(m_state.stroke, stroke);
}

void CardBackdrop::setRadius(qreal radius)
{
    set(m_state.radius, radius);
}

void CardBackdrop::setLineWidth(qreal width)
{
    set(m_state.lineWidth, width);
}

// Clamped before it is compared and stored: 1.2 is kept as 1, which `partsOf` takes as settled.
void CardBackdrop::setRunning(qreal running)
{
    set(m_state.running, std::clamp<qreal>(running, 0, 1));
}

// Kept within 0 and 1 because it serves both as the weight in `mix` and as the opacity of the lift
// and the tint.
void CardBackdrop::setHovered(qreal hovered)
{
    set(m_state.hovered, std::clamp<qreal>(hovered, 0, 1));
}

void CardBackdrop::setSheen(bool sheen)
{
    set(m_state.sheen, sheen);
}

void CardBackdrop::setTint(const QColor& tint)
{
    set(m_state.tint, tint);
}

void CardBackdrop::setContentRect(const QRectF& rect)
{
    set(m_contentRect, rect);
}

void CardBackdrop::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PictureItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the size alone and tells no one. A new size can join or split the shadows
    // and bring content into a corner, so the bindings must hear of it.
    if (newGeometry.size() != oldGeometry.size()) {
        m_state.size = newGeometry.size();
        Q_EMIT changed();
    }
}

// A corner counts as a square with the radius as its side, so content must be near an edge both
// ways. With radius 14 on a 100 by 60 card, a rectangle from (20, 0) to (80, 60) touches top and
// bottom but no corner; one starting at (10, 10) does. An empty rectangle means no content.
bool CardBackdrop::contentInCorners() const
{
    const QRectF r = m_contentRect;
    const qreal w = width(), h = height(), radius = m_state.radius;
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    return r.x() < 0 || r.y() < 0 || r.right() > w || r.bottom() > h
           || ((r.x() < radius || r.right() > w - radius) && (r.y() < radius || r.bottom() > h - radius));
}

// `strokeAbove` is worked out on each call and not stored, so it cannot lag behind the size, the
// radius or the content.
CardBackdrop::State CardBackdrop::state() const
{
    State s = m_state;
    s.strokeAbove = contentInCorners();
    return s;
}

QStringList CardBackdrop::pieceNames() const
{
    QStringList names;
    for (const Part& part : partsOf(state(), m_colors))
        names.append(part.name);
    return names;
}

// `strokeOf` does not look at `strokeAbove`, so the colour is right also for a card that draws the
// outline over its content.
QColor CardBackdrop::shownStroke() const
{
    return strokeOf(m_state, m_colors);
}

QColor CardBackdrop::strokeOf(const State& s, const PendroColors& c)
{
    QColor stroke = s.stroke;
    if (s.hovered > 0)
        stroke = mix(stroke, alpha(c.accent, 0.22), s.hovered);
    // Running is mixed in last and so wins: at 1 the result is the accent at 0.6, whatever the
    // pointer does.
    if (s.running > 0)
        stroke = mix(stroke, alpha(c.accent, 0.6), s.running);
    return stroke;
}

QList<CardBackdrop::Part> CardBackdrop::partsOf(const State& s, const PendroColors& c)
{
    const bool dark = c.isDark;
    const bool settled = s.running >= 1;
    const qreal glow = dark ? 0.25 : 0.18;
    const qreal near = dark ? 0.4 : 0.06;
    const QColor accent = alpha(c.accent, 1);
    // The glow brings its own colour because the shadows' picture it joins is drawn in black.
    const SoftShadow::Layer glowLayer{glowBlur, glowOffsetY, glow, accent};

    const QColor stroke = strokeOf(s, c);
    // an outline that changes from frame to frame lies apart, one that holds in the paper's picture
    const bool strokeMoves = between(s.hovered) || between(s.running);
    const QColor sheen = s.sheen ? QColor::fromRgbF(1, 1, 1, dark ? 0.04f : 0.55f) : QColor(Qt::transparent);
    const QColor accentFrom = alpha(c.accent, dark ? 0.22 : 0.14);
    const QColor accentTo = alpha(c.accent, dark ? 0.05 : 0.03);

    QList<Part> parts;
    const auto shadow = [&](const QString& name, QVarLengthArray<SoftShadow::Layer, 3> layers, QColor color,
                            qreal opacity) {
        Part part{name, Part::Shadow, std::move(layers), color};
        part.opacity = opacity;
        parts.append(part);
    };
    // the glow beneath the card while it comes on; settled, it lies in the shadows' picture
    if (between(s.running))
        shadow(QStringLiteral("glow"), {{glowBlur, glowOffsetY, glow}}, accent, s.running);
    if (s.hovered > 0)
        shadow(QStringLiteral("lift"), {{14, 6, dark ? 0.35 : 0.08}}, Qt::black, s.hovered);
    // the near shadow in the far one's picture where the card is tall enough for its corners
    QVarLengthArray<SoftShadow::Layer, 3> joint{{dark ? 5.0 : 6.0, 4, dark ? 0.3 : 0.05}, {1, 1, near}};
    if (settled)
        joint.append(glowLayer);
    // Asked after the glow is appended, so that the height is judged for the very layers to be
    // drawn.
    const bool joined = s.size.height() >= SoftShadow::jointHeight(s.radius, joint);
    // Index 1 is the near shadow whether or not the glow follows it; it gets a part of its own
    // below.
    if (!joined)
        joint.remove(1);
    shadow(QStringLiteral("shadow"), joint, Qt::black, 1);
    if (!joined)
        shadow(QStringLiteral("near"), {{1, 1, near}}, Qt::black, 1);

    Part surface{QStringLiteral("surface"), Part::Surface};
    surface.paper = Looks::over(s.tint, c.paper);
    surface.look.radius = s.radius;
    surface.look.sheen = sheen;
    surface.look.borderWidth = s.lineWidth;
    // The two accent ends differ in alpha, so a settled surface is no longer stretched but drawn
    // at the card's size.
    if (settled) {
        surface.look.from = accentFrom;
        surface.look.to = accentTo;
    }
    // A moving outline in here would change the paper's key on every frame and have the whole
    // surface drawn again. At `hovered` 0.5 it is left out; at 1, with `running` at 0 or 1, it is
    // back.
    if (!strokeMoves && !s.strokeAbove)
        surface.look.border = stroke;
    parts.append(surface);
    if (between(s.running)) {
        Part accentPart{QStringLiteral("accent"), Part::Fill};
        accentPart.look.radius = s.radius;
        accentPart.look.from = accentFrom;
        accentPart.look.to = accentTo;
        // The gradient's colours stay fixed and only the opacity follows `running`, so the picture
        // holds through the whole fade.
        accentPart.opacity = s.running;
        parts.append(accentPart);
    }
    if (s.hovered > 0) {
        Part tint{QStringLiteral("tint"), Part::Fill};
        tint.look.radius = s.radius;
        // Equal ends make the tint a plain fill, which can be stretched from a small picture.
        tint.look.from = tint.look.to = Looks::cardWash(c);
        tint.opacity = s.hovered;
        parts.append(tint);
    }
    // Appended last to lie over the accent and the tint. Its colour is already blended, so it
    // keeps full opacity.
    if (strokeMoves && !s.strokeAbove && stroke.alpha() > 0) {
        Part outline{QStringLiteral("stroke"), Part::Fill};
        outline.look.radius = s.radius;
        outline.look.border = stroke;
        outline.look.borderWidth = s.lineWidth;
        parts.append(outline);
    }
    return parts;
}

QList<PictureItem::Piece> CardBackdrop::pieces(qreal scale) const
{
    QList<Piece> pieces;
    const QRectF bounds = boundingRect();
    for (const Part& part : partsOf(state(), m_colors)) {
        Piece piece;
        piece.name = part.name;
        const qreal radius = m_state.radius;
        QString look = lookOf(part, radius);
        if (part.kind == Part::Shadow) {
            const qreal out = SoftShadow::reach(part.layers);
            // The picture passes the card by the shadow's reach on each side, moved down by the
            // first layer's offset: a reach of 10 and an offset of 4 put its top at -6 and its
            // bottom 14 below the card.
            piece.outer =
                QRectF(-out, part.layers.front().offsetY - out, bounds.width() + 2 * out, bounds.height() + 2 * out);
            // The picture does not depend on the card's size, so neither does its key.
            piece.frames = PictureFrames::still([layers = part.layers, color = part.color, radius, scale] {
                return SoftShadow::picture(radius, layers, color, scale);
            });
        } else if (const int border = stretchedBorder(part, bounds.height(), scale); border > 0) {
            // With a sheen the border follows the card's height, so the height must be in the key;
            // a plain surface's picture fits any height.
            if (part.look.sheen.alpha() > 0)
                look += QStringLiteral(" high %1").arg(SharedPictures::keyOf(bounds.height()));
            piece.outer = bounds;
            // Captured by value, as the closure can outlive the list of parts this loop walks.
            piece.frames = PictureFrames::still([part, border, scale] {
                NinePatchPicture picture = NinePatchPicture::blank(border);
                picture.image.setDevicePixelRatio(scale);
                {
                    // The block ends the painter before the image is handed on.
                    ImagePainter painter(&picture.image);
                    const qreal side = picture.image.width() / scale;
                    paintSurface(part, &painter, QRectF(0, 0, side, side));
                }
                // The ratio only let the painting use the card's units; the border is counted in
                // device pixels.
                picture.image.setDevicePixelRatio(1);
                return picture;
            });
        } else {
            // drawn at the card's size: whole pixels, the last one only partly covered
            look += QStringLiteral(" %1x%2").arg(SharedPictures::keyOf(bounds.width()),
                                                 SharedPictures::keyOf(bounds.height()));
            piece.outer = bounds;
            piece.layout.bandRows = DiagonalGradient::pieceRows;
            piece.layout.smooth = true;
            piece.frames = PictureFrames::still([part, bounds, scale] {
                // Rounded up so that a fractional edge is not cut off: 100.5 wide at scale 1.5 is
                // 150.75, so 151 pixels. At least one pixel each way, since a QImage without size
                // is null and cannot be painted on.
                const QSize pixels =
                    QSize(qCeil(bounds.width() * scale), qCeil(bounds.height() * scale)).expandedTo(QSize(1, 1));
                QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                // A new QImage starts with undefined pixels.
                image.fill(Qt::transparent);
                {
                    ImagePainter painter(&image);
                    paintSurface(part, &painter, bounds);
                }
                return NinePatchPicture::whole(image);
            });
        }
        // cards alike are drawn alike: one picture serves them all
        piece.frames.sharedAs = QStringLiteral("card %1 %2").arg(look, SharedPictures::keyOf(scale));
        if (part.opacity < 1)
            piece.frames.opacity = [opacity = part.opacity] { return opacity; };
        piece.look = look;
        pieces.append(piece);
    }
    return pieces;
}
