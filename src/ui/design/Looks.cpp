/*
 * Works out the colours, outlines, opacities and background blobs of the controls from a palette
 * and a state, and keeps nothing between calls. Small helpers scale a colour's alpha, make white
 * or black of a given strength and choose between the light and the dark value. The public methods
 * combine them into a look for a button-like part, a single colour or a blob.
 */
#include "ui/design/Looks.h"

#include "ui/design/SymbolTable.h"

#include <QtMath>

#include <algorithm>

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QColor white(qreal alpha)
{
    return QColor::fromRgbF(1, 1, 1, alpha);
}

QColor black(qreal alpha)
{
    return QColor::fromRgbF(0, 0, 0, alpha);
}

// light value / dark value
qreal pick(const PendroColors& c, qreal light, qreal dark)
{
    return c.isDark ? dark : light;
}

// The opacity of a whole button. Disabled is tested first, so 0.5 holds whatever `pressed` says.
qreal fade(bool enabled, bool pressed, qreal pressedOpacity)
{
    if (!enabled)
        return 0.5;
    return pressed ? pressedOpacity : 1;
}

} // namespace

ButtonLook Looks::button(ButtonKind kind, const PendroColors& c, bool pointerOver, bool pressed, bool enabled)
{
    const bool hovered = pointerOver && enabled;
    ButtonLook look;
    switch (kind) {
    case ButtonKind::Accent:
        look.foreground = c.isDark ? c.canvas : white(1);
        // A disabled accent button fades its background alone and keeps an opacity of 1 below; the
        // other kinds dim as a whole through fade().
        look.background = enabled ? c.accent : withAlpha(c.accent, 0.4);
        look.hoverFill = hovered ? white(pick(c, 0.14, 0.1)) : Qt::transparent;
        // The width stays 1 while the stroke is transparent, so only the outline's colour changes
        // under the pointer.
        look.strokeWidth = 1;
        look.stroke = hovered ? white(pick(c, 0.3, 0.22)) : Qt::transparent;
        look.opacity = enabled && pressed ? 0.85 : 1;
        break;
    case ButtonKind::Secondary:
        look.foreground = c.accent;
        look.background = withAlpha(c.accent, hovered ? pick(c, 0.17, 0.22) : pick(c, 0.1, 0.14));
        look.strokeWidth = 0.5;
        look.stroke = withAlpha(c.accent, hovered ? pick(c, 0.46, 0.5) : pick(c, 0.28, 0.32));
        look.opacity = fade(enabled, pressed, 0.75);
        break;
    case ButtonKind::Tertiary:
        look.foreground = hovered ? c.ink : c.inkSoft;
        if (c.isDark)
            look.background = white(hovered ? 0.09 : 0.05);
        else
            look.background = hovered ? c.chipBg : c.paper;
        look.strokeWidth = 0.5;
        look.stroke = hovered && !c.isDark ? withAlpha(c.accent, 0.22) : c.hairline;
        look.opacity = fade(enabled, pressed, 0.65);
        break;
    case ButtonKind::Destructive:
        look.foreground = c.danger;
        // At rest the factor 0 hides the fill but keeps the danger colour's channels, so a mix()
        // toward the hovered fill changes nothing but the alpha.
        look.background = withAlpha(c.danger, hovered ? pick(c, 0.08, 0.14) : 0);
        look.strokeWidth = 1;
        look.stroke = withAlpha(c.danger, hovered ? 0.65 : 0.45);
        look.opacity = fade(enabled, pressed, 0.7);
        break;
    case ButtonKind::IconAction:
        look.foreground = hovered ? c.ink : c.inkSoft;
        look.background = c.chipBg;
        look.hoverFill = hovered ? (c.isDark ? white(0.07) : black(0.07)) : Qt::transparent;
        look.opacity = fade(enabled, pressed, 0.85);
        break;
    }
    return look;
}

ButtonLook Looks::selectedSegment(const PendroColors& c)
{
    ButtonLook look;
    look.foreground = c.ink;
    look.background = c.paper;
    look.stroke = c.isDark ? c.inkSoft : c.hairline;
    look.strokeWidth = c.isDark ? 1 : 0.5;
    return look;
}

QColor Looks::iconHighlight(HoverTint tint, const PendroColors& c, bool hovering, bool enabled)
{
    if (!hovering || !enabled)
        return Qt::transparent;
    switch (tint) {
    case HoverTint::Neutral: return c.isDark ? white(0.08) : black(0.08);
    case HoverTint::AccentTint: return withAlpha(c.accent, pick(c, 0.12, 0.2));
    case HoverTint::DangerTint: return withAlpha(c.danger, pick(c, 0.12, 0.2));
    }
    // Only a value outside the enum gets here, since each case returns.
    return Qt::transparent;
}

QColor Looks::surfaceHighlight(const PendroColors& c, qreal strength, bool hovering, bool enabled)
{
    if (!hovering || !enabled)
        return Qt::transparent;
    // `strength` is used directly as the alpha: the dark set is lightened with white, the light
    // one darkened with black.
    return c.isDark ? white(strength) : black(strength);
}

ButtonLook Looks::runningBadge(const PendroColors& c)
{
    ButtonLook look;
    look.foreground = c.accent;
    look.background = withAlpha(c.accent, pick(c, 0.12, 0.18));
    look.stroke = withAlpha(c.accent, 0.35);
    look.strokeWidth = 0.5;
    return look;
}

ButtonLook Looks::chainChip(const PendroColors& c, bool current)
{
    // The foreground is left at its default, an invalid QColor; only the fill and the outline
    // depend on `current`.
    ButtonLook look;
    look.background = current ? withAlpha(c.accent, 0.08) : c.chipBg;
    look.stroke = current ? c.accent : c.hairline;
    look.strokeWidth = 1;
    return look;
}

QColor Looks::cardWash(const PendroColors& c)
{
    // An alpha of 5 out of 255 is about 2 %.
    return c.isDark ? QColor(255, 255, 255, 5) : QColor(0, 0, 0, 5);
}

QColor Looks::wash(Wash wash, const PendroColors& c)
{
    // the same in both sets unless said; `contrast` is black in the light set, white in the dark
    const auto contrast = [&](qreal light, qreal dark) { return c.isDark ? white(dark) : black(light); };
    switch (wash) {
    // Black in both sets, where `contrast` would lighten the dark one.
    case Wash::Scrim: return black(pick(c, 0.2, 0.45));
    case Wash::Selection: return withAlpha(c.accent, 0.3);
    case Wash::Highlight: return withAlpha(c.accent, 0.1);
    case Wash::HighlightOutline: return withAlpha(c.accent, 0.2);
    case Wash::Chosen: return withAlpha(c.accent, pick(c, 0.15, 0.25));
    case Wash::Lit: return withAlpha(c.accent, 0.35);
    case Wash::Hover: return contrast(0.06, 0.08);
    case Wash::HoverOutline: return withAlpha(c.accent, 0.45);
    case Wash::Disabled: return withAlpha(c.inkDim, 0.35);
    case Wash::Track: return contrast(0.04, 0.04);
    case Wash::OffTrack: return contrast(0.14, 0.16);
    case Wash::Shade: return withAlpha(c.chipBg, 0.5);
    case Wash::Sheen: return withAlpha(c.ink, 0.05);
    case Wash::HeroGold: return withAlpha(QColor(201, 168, 76), pick(c, 0.1, 0.18));
    case Wash::HeroBlue: return withAlpha(QColor(59, 125, 216), pick(c, 0.04, 0.08));
    }
    return Qt::transparent;
}

QColor Looks::washOnPaper(Wash which, const PendroColors& c)
{
    // The result is opaque only as long as the paper is.
    return over(wash(which, c), c.paper);
}

QColor Looks::over(const QColor& top, const QColor& under)
{
    const float a = top.alphaF();
    // A fully transparent top gives back the very colour beneath, with no rounding from the blend.
    if (a == 0)
        return under;
    // Black at alpha 0.2 over opaque white gives 0 * 0.2 + 1 * 0.8 = 0.8 in each channel, and an
    // alpha of 0.2 + 0.8 * 1 = 1.
    const auto at = [a](float t, float u) { return t * a + u * (1 - a); };
    return QColor::fromRgbF(at(top.redF(), under.redF()), at(top.greenF(), under.greenF()),
                            at(top.blueF(), under.blueF()), a + (1 - a) * under.alphaF());
}

QColor Looks::tileWash(const QColor& tint)
{
    QColor wash = tint;
    // Sets the alpha where withAlpha() would scale it, so a translucent tint also ends at 0.1.
    wash.setAlphaF(0.1f);
    return wash;
}

QColor Looks::pillOutline(const PendroColors& c, bool error, qreal accentOpacity)
{
    return withAlpha(error ? c.danger : c.accent, error ? 0.5 : accentOpacity);
}

QColor Looks::pillPaper(const PendroColors& c, qreal opacity, bool translucent)
{
    return withAlpha(c.paper, translucent ? opacity : 1);
}

// Halfway between white at alpha 0.05 and white at 0.09 lies white at 0.07. `t` is used as given,
// without clamping, so the caller keeps it within 0 and 1.
QColor Looks::mix(const QColor& from, const QColor& to, qreal t)
{
    // in double, as the views worked it out before
    const auto at = [t](float a, float b) { return float(double(a) + (double(b) - double(a)) * t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

AuroraBlob Looks::auroraBlob(int index, qreal width, qreal height, qreal phase, bool isDark)
{
    struct Blob
    {
        int r, g, b;
        // Anchors are fractions of the area, the size is a factor on the common diameter below,
        // and the angle's offset is in radians. The blur is handed on as it stands, whatever the
        // area's size.
        qreal lightOpacity, darkOpacity, sizeFactor, anchorX, anchorY, blur, angleRate, angleOffset;
    };
    static constexpr Blob blobs[] = {
        {27, 58, 92, 0.1, 0.28, 1.0, 0.2, 0.15, 130, 0.6, 0},
        {201, 168, 76, 0.07, 0.1, 0.85, 0.85, 0.25, 140, 0.45, 1.5},
        {59, 125, 216, 0.06, 0.14, 0.95, 0.2, 0.95, 150, 0.5, 3.1},
    };
    // An index out of range takes the nearest blob: -1 gives the first, 7 the third.
    const Blob& s = blobs[std::clamp(index, 0, 2)];
    // The longer side sets the size: in an area of 1000 by 600, d is 850 and the second blob
    // measures 0.85 * 850 = 722.5.
    const qreal d = 0.85 * std::max(width, height);
    const qreal angle = s.angleRate * phase + s.angleOffset;
    AuroraBlob blob;
    blob.color = QColor(s.r, s.g, s.b);
    blob.opacity = isDark ? s.darkOpacity : s.lightOpacity;
    blob.diameter = s.sizeFactor * d;
    // The centre drifts around its anchor by up to 6 % of the width and 8 % of the height. At
    // phase 0 the first blob has angle 0, so it sits at 0.2 + 0.06 = 0.26 of the width and 0.15 of
    // the height. The slower vertical angle keeps the path from closing after one turn.
    blob.center = QPointF(width * (s.anchorX + 0.06 * qCos(angle)), height * (s.anchorY + 0.08 * qSin(0.85 * angle)));
    blob.blur = s.blur;
    return blob;
}

QStringList Looks::symbolNames()
{
    return SymbolTable::symbols();
}
