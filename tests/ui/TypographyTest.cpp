/*
 * Checks each text style against a table of its font, ink and line spacing. Every row asks one
 * Typography object for the style's font and compares it property by property, then checks the
 * colour in both themes.
 */
#include "ui/design/Typography.h"

#include <gtest/gtest.h>

namespace {

struct TypoRow
{
    Typo typo;
    int size;
    QFont::Weight weight;
    qreal tracking;
    QFont::Capitalization letterCase;
    // Names the colour by its member, so that the same row can be looked up in the light and the
    // dark palette.
    QColor PendroColors::*ink;
    qreal lineSpacing;
};

TEST(TypographyTest, StylesAreTheTable)
{
    const TypoRow rows[] = {
        {Typo::PageTitle, 34, QFont::Bold, -1.2, QFont::MixedCase, &PendroColors::ink, 0},
        {Typo::SectionLabel, 11, QFont::Medium, 0.5, QFont::AllUppercase, &PendroColors::inkDim, 0},
        {Typo::CardLabel, 11, QFont::DemiBold, 1.0, QFont::AllUppercase, &PendroColors::inkDim, 0},
        {Typo::Body, 14, QFont::Normal, 0, QFont::MixedCase, &PendroColors::ink, 0},
        {Typo::Caption, 12, QFont::Normal, 0, QFont::MixedCase, &PendroColors::inkSoft, 0},
        {Typo::Subtitle, 15, QFont::Normal, 0, QFont::MixedCase, &PendroColors::inkSoft, 4},
    };
    Typography typography;
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.typo));
        const QFont font = typography.font(row.typo);
        EXPECT_EQ(font.pixelSize(), row.size);
        EXPECT_EQ(font.weight(), row.weight);
        // Only rows with tracking need spacing in absolute pixels; at zero, the kind of spacing
        // makes no difference to the text.
        if (row.tracking != 0)
            EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
        // QFont keeps spacing in 1/64 pixel steps
        EXPECT_NEAR(font.letterSpacing(), row.tracking, 1.0 / 64);
        EXPECT_EQ(font.capitalization(), row.letterCase);
        EXPECT_EQ(typography.lineSpacing(row.typo), row.lineSpacing);
        for (const PendroColors* colors : {&PendroColors::light(), &PendroColors::dark()})
            EXPECT_EQ(typography.color(row.typo, *colors), colors->*row.ink);
    }
}

} // namespace
