/*
 * Turns a kind of text into its font, colour and line height. One static table holds a row for
 * each kind, and the kind's number is the row's position; the font, colour and height are worked
 * out from the row when asked for. The QML-facing methods at the end only pass on what the table
 * and the font families give.
 */
#include "ui/design/Typography.h"

#include "ui/design/DesignFonts.h"

#include <QTextLayout>

#include <iterator>

// The returned reference is to a static row, so it stays valid for callers to keep. The first six
// rows are filled by position (size, weight, tracking, upper case, ink, line spacing); the others
// name what they set and leave the rest at the defaults of TypoStyle, so a row with a size alone
// is normal weight, in the main ink and shaped.
const TypoStyle& TypoStyle::of(Typo typo)
{
    using enum Ink;
    // in the order of `Typo`
    static const TypoStyle styles[] = {
        {34, QFont::Bold, -1.2, false, Ink, 0},
        {11, QFont::Medium, 0.5, true, InkDim, 0},
        {11, QFont::DemiBold, 1.0, true, InkDim, 0},
        {14, QFont::Normal, 0, false, Ink, 0},
        {12, QFont::Normal, 0, false, InkSoft, 0},
        {15, QFont::Normal, 0, false, InkSoft, 4},
        {.size = 10, .weight = QFont::Medium, .ink = InkDim},                     // MiniLabel
        {.size = 10, .ink = InkDim},                                              // ChartAxis
        {.size = 10, .weight = QFont::Bold, .tracking = 1.2, .ink = InkDim},      // CardBadge
        {.size = 10, .weight = QFont::DemiBold, .tracking = 0.8, .ink = Accent},  // AIBadge
        {.size = 11, .ink = InkDim},                                              // Footnote
        {.size = 11, .weight = QFont::Medium, .ink = InkSoft},                    // ChipLabel
        {.size = 11, .weight = QFont::DemiBold, .ink = OnMark},                   // CountBadge
        {.size = 12, .weight = QFont::Medium, .ink = InkSoft},                    // CaptionMedium
        {.size = 12, .weight = QFont::DemiBold, .ink = InkSoft},                  // CaptionBold
        {.size = 12, .ink = InkDim, .underline = true},                           // CaptionLink
        {.size = 13},                                                             // Detail
        {.size = 13, .weight = QFont::Medium},                                    // RowLabel
        {.size = 13, .weight = QFont::DemiBold},                                  // RowLabelBold
        {.size = 13, .weight = QFont::DemiBold, .tracking = 1.4, .ink = InkSoft}, // BarButton
        {.size = 13, .weight = QFont::Bold, .tracking = 1.4},                     // BarButtonPrimary
        {.size = 14, .weight = QFont::Medium},                                    // BodyMedium
        {.size = 14, .weight = QFont::Bold},                                      // BodyBold
        {.size = 14, .weight = QFont::DemiBold},                                  // ItemTitle
        {.size = 14, .shaped = false},                                            // InputText
        {.size = 15, .weight = QFont::DemiBold},                                  // Title
        {.size = 17, .weight = QFont::Bold},                                      // RunningTaskTitle
        {.size = 16, .weight = QFont::DemiBold},                                  // CardTitle
        {.size = 16},                                                             // Entry
        {.size = 18, .weight = QFont::DemiBold},                                  // Heading
        {.size = 26, .weight = QFont::Bold, .tracking = -0.4},                    // Wordmark
        {.size = 27, .weight = QFont::Bold, .tracking = -0.6},                    // SignInTitle
        {.size = 38, .weight = QFont::Bold, .tracking = -1.4},                    // Hero
        {.size = 19, .weight = QFont::DemiBold, .ink = OnMark},                   // ProfileInitials
        {.size = 10, .weight = QFont::DemiBold},                                  // IconActionAccentLabel
        {.size = 10, .ink = InkDim, .mono = true},                                // FigureTiny
        {.size = 11, .ink = InkDim, .mono = true},                                // FigureSmall
        {.size = 12, .mono = true},                                               // Figure
        {.size = 12, .weight = QFont::Medium, .ink = InkSoft, .mono = true},      // FigureMedium
        {.size = 13, .ink = InkDim, .mono = true},                                // Time
        {.size = 13, .weight = QFont::Medium, .mono = true},                      // TimeMedium
        {.size = 13, .weight = QFont::DemiBold, .ink = InkSoft, .mono = true},    // TimeBold
        {.size = 14, .weight = QFont::DemiBold, .ink = Accent, .mono = true},     // StepNumber
        {.size = 18, .weight = QFont::DemiBold, .tracking = -0.3, .ink = InkSoft, .mono = true}, // StatFigure
        {.size = 20, .weight = QFont::DemiBold, .ink = Accent, .mono = true},                    // RunningTime
        {.size = 21, .weight = QFont::DemiBold, .ink = InkSoft, .mono = true},                   // KeyGlyph
        {.size = 28, .weight = QFont::DemiBold, .tracking = -0.5, .mono = true},                 // TotalFigure
        {.size = 12, .weight = QFont::DemiBold, .ink = OnMark},                                  // Initials
        {.size = 22, .weight = QFont::Medium, .mono = true},                                     // CodeFigures
        {.size = 14, .lineSpacing = 3},                                                          // Paragraph
        {.size = 14, .ink = InkSoft, .lineSpacing = 2},                                          // Lead
        {.size = 12, .ink = InkSoft, .lineSpacing = 2},                                          // Note
        {.size = 13, .ink = InkSoft, .lineSpacing = 2},                                          // ItemDetail
    };
    // Stops the build when a row is missing or left over, as every later kind would then take its
    // neighbour's look. It compares the count only: two rows swapped still pass, so the order has
    // to be kept by hand. It counts up to ItemDetail, so a kind added after that one has to
    // replace it here.
    static_assert(std::size(styles) == std::size_t(Typo::ItemDetail) + 1);
    const auto index = std::size_t(typo);
    // A number that is no kind gets the Body style instead of a read past the table. A negative
    // one turns into a huge unsigned value, so the single comparison covers both ends.
    return index < std::size(styles) ? styles[index] : styles[std::size_t(Typo::Body)];
}

QFont TypoStyle::font() const
{
    QFont f(mono ? DesignFonts::monoFamily : DesignFonts::uiFamily);
    // Sized in pixels rather than points, so the size does not depend on the screen's logical DPI.
    f.setPixelSize(size);
    f.setWeight(weight);
    // Absolute spacing is in pixels, not a percentage: 1.4 adds 1.4 pixels after a letter, and
    // -1.2 pulls the letters together by that much.
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    // Changes only how the text is drawn; the string itself keeps its case.
    if (upperCase)
        f.setCapitalization(QFont::AllUppercase);
    if (underline)
        f.setUnderline(true);
    // This replaces the font's whole style strategy, so another strategy flag would have to be
    // combined with this one in the same call.
    if (!shaped)
        f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QColor TypoStyle::color(const PendroColors& colors) const
{
    // There is no default label, so a compiler that checks enum switches can point out an ink
    // added without a colour. The return after the switch serves a value outside the enum.
    switch (ink) {
    case Ink::Ink: return colors.ink;
    case Ink::InkSoft: return colors.inkSoft;
    case Ink::InkDim: return colors.inkDim;
    case Ink::Accent: return colors.accent;
    // The one ink that does not come from the colour set: it is white in both themes.
    case Ink::OnMark: return Qt::white;
    }
    return colors.ink;
}

qreal TypoStyle::lineHeight() const
{
    // A one-letter line is laid out to measure the font. The letter itself does not matter for the
    // height, which comes from the font's ascent, descent and leading.
    QTextLayout layout(QStringLiteral("X"), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Without this the height leaves out the font's leading. It has to be set before the layout
    // ends.
    line.setLeadingIncluded(true);
    layout.endLayout();
    // Read after endLayout(), which lays out a line that was given no width. With a font line of
    // 17 pixels, Paragraph, whose spacing is 3, would give 20.
    return line.height() + lineSpacing;
}

qreal Typography::lineHeight(Typo typo) const
{
    // Measured anew on each call; nothing is kept between calls.
    return TypoStyle::of(typo).lineHeight();
}

QString Typography::uiFamily()
{
    // The same family that TypoStyle::font() sets for styles that are not monospaced, so text
    // given only the family matches them.
    return DesignFonts::uiFamily;
}

QString Typography::monoFamily()
{
    return DesignFonts::monoFamily;
}
