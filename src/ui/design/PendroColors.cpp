/*
 * Builds the light and the dark colour set, each once at its first use, and picks one by mode.
 * Most colours are written out per set, while the sidebar's are derived in `setSidebar` from one
 * ink and four strengths of white.
 */
#include "ui/design/PendroColors.h"

namespace {

// Channels run 0 to 255, but the opacity is a share from 0 to 1.
QColor rgb(int r, int g, int b, float opacity = 1)
{
    return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, opacity);
}

QColor white(float opacity)
{
    return QColor::fromRgbF(1, 1, 1, opacity);
}

QColor withAlpha(QColor color, float opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// The sidebar's ink, and its fills: white of these strengths.
void setSidebar(PendroColors& c, const QColor& ink, float selection, float hover, float card, float cardHover)
{
    // The dimmed ink and the card's outline keep the same shares of the ink in both sets; only the
    // fills' strengths differ.
    c.sidebarInk = ink;
    c.sidebarInkDim = withAlpha(ink, 0.48f);
    c.sidebarSelection = white(selection);
    c.sidebarHover = white(hover);
    c.sidebarCard = white(card);
    c.sidebarCardHover = white(cardHover);
    c.sidebarCardBorder = withAlpha(ink, 0.14f);
    c.sidebarCardBorderHover = withAlpha(ink, 0.24f);
}

PendroColors makeLight()
{
    PendroColors c;
    c.canvas = rgb(238, 232, 218);
    c.paper = rgb(255, 255, 255);
    c.chipBg = rgb(210, 225, 222);
    c.ink = rgb(26, 24, 20);
    c.inkSoft = rgb(107, 99, 82);
    c.inkDim = rgb(154, 144, 128);
    // Hairline and divider share one colour, the divider at half the opacity.
    c.hairline = rgb(166, 138, 62, 0.22f);
    c.divider = rgb(166, 138, 62, 0.11f);
    c.inputBorder = rgb(138, 116, 48, 0.55f);
    c.accent = rgb(31, 111, 115);
    c.danger = rgb(195, 75, 75);
    c.success = rgb(46, 139, 87);
    // The fills are white in both sets, and here they are much stronger than in the dark one: 0.55
    // against 0.14 for the selection.
    setSidebar(c, QColor(0x12, 0x30, 0x2e), 0.55f, 0.28f, 0.4f, 0.55f);
    c.isDark = false;
    return c;
}

PendroColors makeDark()
{
    PendroColors c;
    c.canvas = rgb(8, 11, 16);
    c.paper = rgb(20, 27, 36);
    c.chipBg = rgb(31, 40, 50);
    c.ink = rgb(240, 237, 228);
    c.inkSoft = rgb(160, 152, 130);
    c.inkDim = rgb(107, 99, 82);
    c.hairline = rgb(201, 168, 76, 0.2f);
    c.divider = rgb(201, 168, 76, 0.1f);
    c.inputBorder = rgb(201, 168, 76, 0.42f);
    c.accent = rgb(201, 168, 76);
    c.danger = rgb(229, 115, 115);
    c.success = rgb(154, 209, 162);
    setSidebar(c, QColor(Qt::white), 0.14f, 0.06f, 0.06f, 0.1f);
    c.isDark = true;
    return c;
}

} // namespace

const PendroColors& PendroColors::light()
{
    // A function-local static is initialised once, even with several threads calling, so the
    // reference stays valid until the program ends.
    static const PendroColors set = makeLight();
    return set;
}

const PendroColors& PendroColors::dark()
{
    static const PendroColors set = makeDark();
    return set;
}

PendroColors PendroColors::make(QStringView resolvedMode)
{
    return resolvedMode == u"dark" ? dark() : light();
}
