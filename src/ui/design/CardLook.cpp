/*
 * Works out from a card's inputs which layers show and how strongly. Each setter goes through
 * `set`, which stores the value, emits `inputChanged` and calls `update`; that has `worked` build
 * the whole output afresh and emits `changed` if it differs from the last. `worked` reads nothing
 * but the inputs and the colours, so the order in which they are set does not affect the final
 * result.
 */
#include "ui/design/CardLook.h"

#include "ui/design/Looks.h"
#include "ui/design/SoftShadow.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const auto at = [t](float from, float to) { return from + (to - from) * float(t); };
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                            at(a.alphaF(), b.alphaF()));
}

} // namespace

CardLook::CardLook(QObject* parent) : QObject(parent)
{
}

template<typename T>
void CardLook::set(T& field, const T& value)
{
    // An equal value stops here, with no signal and nothing worked out again.
    if (field == value)
        return;
    field = value;
    Q_EMIT inputChanged();
    update();
}

void CardLook::setColors(const PendroColors& colors)
{
    set(m_colors, colors);
}

void CardLook::setStroke(const QColor& stroke)
{
    set(m_in.stroke, stroke);
}

void CardLook::setRadius(qreal radius)
{
    set(m_in.radius, radius);
}

void CardLook::setRunning(qreal running)
{
    set(m_in.running, running);
}

void CardLook::setHovered(qreal hovered)
{
    set(m_in.hovered, hovered);
}

void CardLook::setSheen(bool sheen)
{
    set(m_in.sheen, sheen);
}

void CardLook::setWidth(qreal width)
{
    set(m_in.width, width);
}

void CardLook::setHeight(qreal height)
{
    set(m_in.height, height);
}

void CardLook::setContentRect(const QRectF& rect)
{
    set(m_in.contentRect, rect);
}

void CardLook::update()
{
    const Output now = worked();
    // An input can change without any effect: `running` going from 1.2 to 1.5 is clamped to 1 both
    // times, so the layers' bindings are left alone.
    if (now == m_out)
        return;
    m_out = now;
    Q_EMIT changed();
}

CardLook::Output CardLook::worked() const
{
    Output out;
    const PendroColors& c = m_colors;
    const bool dark = c.isDark;
    // Clamped here rather than in the setters, so the getters give back what was written.
    const qreal running = std::clamp<qreal>(m_in.running, 0, 1);
    const qreal hovered = std::clamp<qreal>(m_in.hovered, 0, 1);
    const bool settled = running >= 1;
    const qreal glow = dark ? 0.25 : 0.18;
    const qreal near = dark ? 0.4 : 0.06;

    out.farBlur = dark ? 5 : 6;
    out.farStrength = dark ? 0.3 : 0.05;
    out.glowInShadow = settled ? glow : 0;
    QVarLengthArray<SoftShadow::Layer, 3> joint{{out.farBlur, 4, out.farStrength}, {1, 1, near}};
    // Appended before the height is asked for, as the glow is one of the layers the joint picture
    // must hold.
    if (out.glowInShadow > 0)
        joint.append({glowBlur(), glowOffsetY(), out.glowInShadow, alpha(c.accent, 1)});
    const bool joined = m_in.height >= SoftShadow::jointHeight(m_in.radius, joint);
    out.nearStrength = joined ? near : 0;
    out.nearApart = !joined;
    out.nearApartStrength = near;

    out.glowApart = running > 0 && !settled;
    out.glowStrength = glow;
    out.lifted = hovered > 0;
    out.liftStrength = dark ? 0.35 : 0.08;

    const QColor sheen = m_in.sheen ? QColor::fromRgbF(1, 1, 1, dark ? 0.04f : 0.55f) : QColor(Qt::transparent);
    // Once settled, the sheen goes to `accentSheen` instead, so it is never laid twice.
    out.sheenApart = sheen.alpha() > 0 && !settled;
    out.sheenTop = sheen;

    QColor stroke = m_in.stroke;
    if (hovered > 0)
        stroke = mix(stroke, alpha(c.accent, 0.22), hovered);
    // Mixed in after the pointer's share, so a settled card's outline is the accent at 0.6 even
    // while hovered.
    if (running > 0)
        stroke = mix(stroke, alpha(c.accent, 0.6), running);
    out.accentShown = running > 0;
    out.accentFrom = alpha(c.accent, dark ? 0.22 : 0.14);
    out.accentTo = alpha(c.accent, dark ? 0.05 : 0.03);
    out.accentSheen = settled ? sheen : QColor(Qt::transparent);
    // The outline lies either in the accent's picture or apart: the one not in use is transparent.
    out.accentBorder = settled ? stroke : QColor(Qt::transparent);
    out.strokeApart = settled ? QColor(Qt::transparent) : stroke;

    out.tinted = hovered > 0;
    out.tint = Looks::cardWash(c);

    const QRectF r = m_in.contentRect;
    const qreal w = m_in.width, h = m_in.height, radius = m_in.radius;
    // An empty rectangle leaves `contentInCorners` false, even where its position would lie in a
    // corner.
    if (r.width() > 0 && r.height() > 0) {
        out.contentInCorners = r.x() < 0 || r.y() < 0 || r.right() > w || r.bottom() > h
            || ((r.x() < radius || r.right() > w - radius) && (r.y() < radius || r.bottom() > h - radius));
    }
    return out;
}
