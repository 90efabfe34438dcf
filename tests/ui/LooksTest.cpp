/*
 * Checks the colours, stroke widths and opacities that Looks computes from the light and the dark
 * colour set, and the size and place of the aurora blobs. Expected colours are mostly built from
 * the same two palettes, scaled by alpha(), so the style table pins the rules rather than the
 * palette's own values. Cases run in loops under SCOPED_TRACE, which names the failing row. The
 * tests share nothing but the two read-only palettes, so they can run in any order.
 */
#include "ui/design/Looks.h"
#include "support/Contrast.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const PendroColors& light = PendroColors::light();
const PendroColors& dark = PendroColors::dark();

// Scales the alpha the colour already has instead of replacing it: 0.5 scaled by 0.4 gives 0.2.
// The colour comes in by value, so the palette entry passed in stays as it was.
QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(c.alphaF() * a);
    return c;
}

using Kind = Looks::ButtonKind;

struct ButtonCase
{
    const char* name;
    Kind kind;
    // Points at light or dark, which outlive the table, so a row holds no copy of the palette.
    const PendroColors* colors;
    bool pointerOver, pressed, enabled;
    QColor foreground, background, hoverFill, stroke;
    qreal opacity;
};

// Disabled has to win over the other flags, so the disabled rows are pressed as well: the accent
// row expects opacity 1 where the enabled pressed one expects 0.85, and the icon row under the
// pointer expects no hover fill.
TEST(LooksTest, ButtonsFollowTheStyleTable)
{
    const QColor white = Qt::white;
    // Qt::transparent is black with zero alpha, and rgba() compares red, green and blue too. So
    // none can't replace alpha(light.danger, 0) below, which is just as invisible but keeps the
    // danger colour's channels.
    const QColor none = Qt::transparent;
    // After name, kind and palette come pointerOver, pressed and enabled, then the expected
    // foreground, background, hoverFill, stroke and opacity. Swapping two of the flags still
    // compiles.
    const ButtonCase cases[] = {
        {"accent at rest", Kind::Accent, &light, false, false, true, white, light.accent, none, none, 1},
        {"accent hovered, dark", Kind::Accent, &dark, true, false, true, dark.canvas, dark.accent, alpha(white, 0.1),
         alpha(white, 0.22), 1},
        {"accent pressed", Kind::Accent, &light, true, true, true, white, light.accent, alpha(white, 0.14),
         alpha(white, 0.3), 0.85},
        // disabled: 40 % accent, full opacity, no hover, even pressed
        {"accent disabled", Kind::Accent, &light, true, true, false, white, alpha(light.accent, 0.4), none, none, 1},
        {"secondary hovered", Kind::Secondary, &light, true, false, true, light.accent, alpha(light.accent, 0.17), none,
         alpha(light.accent, 0.46), 1},
        {"secondary dark at rest", Kind::Secondary, &dark, false, false, true, dark.accent, alpha(dark.accent, 0.14),
         none, alpha(dark.accent, 0.32), 1},
        {"secondary disabled and pressed", Kind::Secondary, &light, false, true, false, light.accent,
         alpha(light.accent, 0.1), none, alpha(light.accent, 0.28), 0.5},
        {"tertiary light hovered", Kind::Tertiary, &light, true, false, true, light.ink, light.chipBg, none,
         alpha(light.accent, 0.22), 1},
        {"tertiary dark hovered: outline stays", Kind::Tertiary, &dark, true, false, true, dark.ink, alpha(white, 0.09),
         none, dark.hairline, 1},
        {"tertiary dark at rest", Kind::Tertiary, &dark, false, false, true, dark.inkSoft, alpha(white, 0.05), none,
         dark.hairline, 1},
        {"tertiary pressed", Kind::Tertiary, &light, false, true, true, light.inkSoft, light.paper, none,
         light.hairline, 0.65},
        {"destructive at rest is clear inside", Kind::Destructive, &light, false, false, true, light.danger,
         alpha(light.danger, 0), none, alpha(light.danger, 0.45), 1},
        {"destructive hovered, dark", Kind::Destructive, &dark, true, false, true, dark.danger,
         alpha(dark.danger, 0.14), none, alpha(dark.danger, 0.65), 1},
        {"destructive pressed", Kind::Destructive, &light, true, true, true, light.danger, alpha(light.danger, 0.08),
         none, alpha(light.danger, 0.65), 0.7},
        {"icon action hovered", Kind::IconAction, &light, true, false, true, light.ink, light.chipBg,
         QColor::fromRgbF(0, 0, 0, 0.07), none, 1},
        {"icon action dark pressed", Kind::IconAction, &dark, true, true, true, dark.ink, dark.chipBg,
         QColor::fromRgbF(1, 1, 1, 0.07), none, 0.85},
        {"icon action disabled under the pointer", Kind::IconAction, &dark, true, true, false, dark.inkSoft,
         dark.chipBg, none, none, 0.5},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ButtonLook look = Looks::button(c.kind, *c.colors, c.pointerOver, c.pressed, c.enabled);
        // rgba() packs a colour into 8 bits a channel, so differences lost in that rounding don't
        // fail a row.
        EXPECT_EQ(look.foreground.rgba(), c.foreground.rgba());
        EXPECT_EQ(look.background.rgba(), c.background.rgba());
        EXPECT_EQ(look.hoverFill.rgba(), c.hoverFill.rgba());
        EXPECT_EQ(look.stroke.rgba(), c.stroke.rgba());
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
    }
    // Stroke widths have no column in the table, so three kinds are checked here at rest. Exact
    // comparison works because 0.5, 1 and 0 have exact binary values.
    EXPECT_EQ(Looks::button(Kind::Secondary, light, false, false, true).strokeWidth, 0.5);
    EXPECT_EQ(Looks::button(Kind::Destructive, light, false, false, true).strokeWidth, 1);
    EXPECT_EQ(Looks::button(Kind::IconAction, light, false, false, true).strokeWidth, 0);
}

// The task card's parts: the running badge, its chain's chips, the wash of its open sections.
TEST(LooksTest, CardPartsFollowTheStyleTable)
{
    for (const PendroColors* c : {&light, &dark}) {
        SCOPED_TRACE(c->isDark ? "dark" : "light");
        const ButtonLook badge = Looks::runningBadge(*c);
        EXPECT_EQ(badge.foreground.rgba(), c->accent.rgba());
        // The badge's fill is stronger in the dark set, 0.18 against 0.12, while its outline keeps
        // 0.35 in both.
        EXPECT_EQ(badge.background.rgba(), alpha(c->accent, c->isDark ? 0.18 : 0.12).rgba());
        EXPECT_EQ(badge.stroke.rgba(), alpha(c->accent, 0.35).rgba());
        EXPECT_EQ(badge.strokeWidth, 0.5);

        // The flag picks the look: true gives a full accent outline over a faint accent fill,
        // false the neutral chip fill with a hairline outline.
        const ButtonLook current = Looks::chainChip(*c, true);
        EXPECT_EQ(current.background.rgba(), alpha(c->accent, 0.08).rgba());
        EXPECT_EQ(current.stroke.rgba(), c->accent.rgba());
        const ButtonLook other = Looks::chainChip(*c, false);
        EXPECT_EQ(other.background.rgba(), c->chipBg.rgba());
        EXPECT_EQ(other.stroke.rgba(), c->hairline.rgba());
        EXPECT_EQ(other.strokeWidth, 1);
    }
    // An alpha of 5 out of 255 is about 2 %: black over the light set, white over the dark one.
    EXPECT_EQ(Looks::cardWash(light).rgba(), qRgba(0, 0, 0, 5));
    EXPECT_EQ(Looks::cardWash(dark).rgba(), qRgba(255, 255, 255, 5));
}

// A wash given as one opaque colour is what drawing the wash over the paper shows.
TEST(LooksTest, AWashOnThePaperIsTheWashDrawnOverIt)
{
    using Wash = Looks::Wash;
    for (const PendroColors* c : {&light, &dark}) {
        for (const Wash wash : {Wash::Track, Wash::Highlight, Wash::Scrim, Wash::Shade}) {
            SCOPED_TRACE(testing::Message() << int(wash) << (c->isDark ? " dark" : " light"));
            // One pixel is enough, since both the paper and the wash are flat colours.
            QImage image(1, 1, QImage::Format_ARGB32);
            image.fill(c->paper);
            // The painter is a temporary that ends with this statement, so the drawing is finished
            // before the pixel is read.
            QPainter(&image).fillRect(0, 0, 1, 1, Looks::wash(wash, *c));
            const QColor drawn = image.pixelColor(0, 0);
            const QColor one = Looks::washOnPaper(wash, *c);
            EXPECT_EQ(one.alpha(), 255);
            // Blending in 8-bit channels may round differently from washOnPaper's own sum, hence
            // one step of tolerance.
            EXPECT_NEAR(one.red(), drawn.red(), 1);
            EXPECT_NEAR(one.green(), drawn.green(), 1);
            EXPECT_NEAR(one.blue(), drawn.blue(), 1);
        }
    }
}

TEST(LooksTest, HoverHighlights)
{
    using Tint = Looks::HoverTint;
    EXPECT_EQ(Looks::iconHighlight(Tint::DangerTint, dark, true, true).rgba(), alpha(dark.danger, 0.2).rgba());
    EXPECT_EQ(Looks::iconHighlight(Tint::DangerTint, light, true, true).rgba(), alpha(light.danger, 0.12).rgba());
    EXPECT_EQ(Looks::iconHighlight(Tint::AccentTint, dark, true, true).rgba(), alpha(dark.accent, 0.2).rgba());
    EXPECT_EQ(Looks::iconHighlight(Tint::Neutral, light, true, true).rgba(), QColor::fromRgbF(0, 0, 0, 0.08).rgba());
    // Both flags must be true for a highlight; with either one false the result is fully clear.
    EXPECT_EQ(Looks::iconHighlight(Tint::Neutral, dark, true, false).alpha(), 0);
    EXPECT_EQ(Looks::iconHighlight(Tint::Neutral, dark, false, true).alpha(), 0);
    EXPECT_EQ(Looks::surfaceHighlight(dark, 0.05, true, true).rgba(), QColor::fromRgbF(1, 1, 1, 0.05).rgba());
    EXPECT_EQ(Looks::surfaceHighlight(light, 0, true, true).alpha(), 0);
}

// The chosen segment of the dark set's segmented controls stands out from the card
// and from the page behind it, and from the control's own faint track on either.
TEST(LooksTest, TheChosenSegmentStandsOutInTheDarkSet)
{
    const ButtonLook pill = Looks::selectedSegment(dark);
    // The pill is filled with the card's own paper colour, so on the card its outline has to set
    // it apart.
    EXPECT_EQ(pill.background, dark.paper);
    EXPECT_GT(pill.strokeWidth, 0);
    // Lays 4 % white over a colour, channel by channel: 0.10 becomes 0.10 * 0.96 + 0.04 = 0.136.
    const auto track = [](const QColor& under) {
        return QColor::fromRgbF(under.redF() * 0.96f + 0.04f, under.greenF() * 0.96f + 0.04f,
                                under.blueF() * 0.96f + 0.04f);
    };
    // The outline is measured against the card, the page, and the track drawn on each of them.
    for (const QColor& around : {dark.paper, dark.canvas, track(dark.paper), track(dark.canvas)})
        EXPECT_GE(contrast(pill.stroke, around), 3) << around.name().toStdString();
    EXPECT_GE(contrast(pill.foreground, pill.background), 4.5);
}

// In a 1200 by 780 window the first blob measures 0.85 * 1200 = 1020. The 600 by 1000 window at
// the end gives 0.85 * 1000 = 850, so the longer side sets the size.
TEST(LooksTest, AuroraBlobsInAWideWindow)
{
    struct Blob
    {
        qreal diameter, x, y, lightOpacity, darkOpacity;
    };
    const Blob blobs[] = {
        {1020, 312, 117, 0.1, 0.28},
        {867, 1025.1, 254.7, 0.07, 0.1},
        {969, 168.1, 771.3, 0.06, 0.14},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const AuroraBlob blob = Looks::auroraBlob(i, 1200, 780, 0, false);
        // The expected centres are written to one decimal, and 0.05 is half of that last digit.
        EXPECT_NEAR(blob.diameter, blobs[i].diameter, 0.05);
        EXPECT_NEAR(blob.center.x(), blobs[i].x, 0.05);
        EXPECT_NEAR(blob.center.y(), blobs[i].y, 0.05);
        EXPECT_DOUBLE_EQ(blob.opacity, blobs[i].lightOpacity);
        // The last argument switches to the dark opacity.
        EXPECT_DOUBLE_EQ(Looks::auroraBlob(i, 1200, 780, 0, true).opacity, blobs[i].darkOpacity);
    }
    // taller than wide: the size follows the height
    EXPECT_DOUBLE_EQ(Looks::auroraBlob(0, 600, 1000, 0, false).diameter, 850);
}

} // namespace
