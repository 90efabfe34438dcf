/*
 * Holds the fixed table of tones and derives from it colours that stay readable on a given colour
 * set. Lookups by index or name end in the same table. Chips and marks start from a tone's own
 * colours and are moved toward white or black in steps, each step tested by the contrast ratio,
 * until the limit for text or graphics is met.
 */
#include "ui/design/ToneColor.h"

#include "ui/design/PendroColors.h"

#include <cmath>

#include <QHash>

namespace {

QColor rgb(int r, int g, int b)
{
    return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f);
}

ToneColor::Named tone(const char* name, QColor bg, QColor dot, QColor text)
{
    return {QString::fromLatin1(name), ToneColor{bg, dot, text}};
}

// Built from the palette on the first call and kept, so a lookup by name does not walk the list.
const QHash<QString, ToneColor>& byName()
{
    static const QHash<QString, ToneColor> names = [] {
        QHash<QString, ToneColor> h;
        for (const auto& entry : ToneColor::palette())
            h.insert(entry.name, entry.tone);
        return h;
    }();
    return names;
}

} // namespace

const QList<ToneColor::Named>& ToneColor::palette()
{
    static const QList<Named> tones = {
        tone("forest", rgb(232, 237, 231), rgb(23, 35, 27), rgb(23, 35, 27)),
        tone("sage", rgb(232, 235, 224), rgb(78, 90, 60), rgb(57, 66, 41)),
        tone("clay", rgb(240, 228, 218), rgb(138, 90, 60), rgb(92, 60, 36)),
        tone("cream", rgb(241, 236, 224), rgb(110, 96, 72), rgb(74, 64, 48)),
        tone("stone", rgb(234, 234, 229), rgb(107, 107, 102), rgb(74, 74, 69)),
        tone("blush", rgb(240, 226, 220), rgb(158, 106, 96), rgb(106, 68, 60)),
        tone("sky", rgb(227, 232, 236), rgb(78, 102, 117), rgb(47, 66, 80)),
        tone("plum", rgb(232, 224, 236), rgb(110, 78, 122), rgb(74, 48, 88)),
        tone("ochre", rgb(236, 228, 216), rgb(138, 112, 64), rgb(92, 74, 40)),
        tone("olive", rgb(228, 232, 220), rgb(90, 104, 64), rgb(60, 74, 40)),
    };
    return tones;
}

qsizetype ToneColor::positionForIndex(qint64 index)
{
    const qint64 n = palette().size();
    // In C++ the remainder takes the sign of the index, so n is added and the remainder taken
    // again: with ten tones, -13 gives -3, then 7, "plum"; 23 gives 3, then 13, then 3, "cream".
    return ((index % n) + n) % n;
}

ToneColor ToneColor::forIndex(qint64 index)
{
    return palette().at(positionForIndex(index)).tone;
}

ToneColor ToneColor::named(const QString& name)
{
    return byName().value(name, palette().first().tone);
}

namespace {

double linear(double channel)
{
    // Undoes the sRGB transfer curve, since luminance has to be summed over linear light. Channels
    // run from 0 to 1.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// `a` moved a fraction `t` of the way to `b`, keeping its opacity.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), a.alphaF());
}

// `own` moved toward `far` in small steps, stopping at the first that is `enough`
// (or at `far`).
template <typename Enough> QColor movedToward(const QColor& own, const QColor& far, Enough enough)
{
    constexpr int steps = 40;
    QColor moved = own;
    // `enough` is asked before each step, so a colour that already passes comes back unchanged.
    // Each mix starts from `own`, which keeps the steps even at a fortieth of the way; the 40th
    // gives `far` itself, untested.
    for (int step = 1; step <= steps && !enough(moved); ++step)
        moved = mix(own, far, double(step) / steps);
    return moved;
}

constexpr double graphicContrast = 3;
constexpr double textContrast = 4.5;

} // namespace

double ToneChip::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter one goes on top, so the order of the arguments does not matter. White against
    // black gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ToneChip ToneChip::make(const ToneColor& tone, const PendroColors& colors)
{
    ToneChip chip;
    // Set first, because both searches below measure against it. In a light set, a paper channel
    // of 255 and a dot channel of 23 would give about 220.
    chip.fill = mix(colors.paper, tone.dot, colors.isDark ? 0.28 : 0.15);
    const QColor own = colors.isDark ? tone.dot : tone.text;
    const QColor far = colors.isDark ? QColor(Qt::white) : QColor(Qt::black);
    chip.text = movedToward(own, far, [&](const QColor& c) { return contrast(c, chip.fill) >= textContrast; });
    chip.dot = movedToward(tone.dot, far, [&](const QColor& c) { return contrast(c, chip.fill) >= graphicContrast; });
    return chip;
}

QColor ToneColor::mark(const QColor& dot, const PendroColors& colors)
{
    const QColor white(Qt::white);
    // away from the paper first; on a dark paper that lightens it, which white text
    // allows up to a point the steps stop well short of
    const QColor away = colors.isDark ? white : QColor(Qt::black);
    const QColor seen =
        movedToward(dot, away, [&](const QColor& c) { return ToneChip::contrast(c, colors.paper) >= graphicContrast; });
    // White reads at 4.5:1 once the luminance is at most 1.05 / 4.5 - 0.05, about 0.183. This pass
    // starts from the colour the first one found and only darkens it.
    return movedToward(seen, Qt::black, [&](const QColor& c) { return ToneChip::contrast(white, c) >= textContrast; });
}

ToneChip Tones::chip(qint64 index, const PendroColors& colors) const
{
    return ToneChip::make(ToneColor::forIndex(index), colors);
}
