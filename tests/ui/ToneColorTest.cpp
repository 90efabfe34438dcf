#include "ui/design/ToneColor.h"
#include "support/Contrast.h"
#include "ui/design/PendroColors.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QColor rgb(int r, int g, int b)
{
    return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f);
}

struct ToneRow
{
    const char* name;
    QColor bg, dot, text;
};

TEST(ToneColorTest, PaletteIsTheTableInOrder)
{
    const ToneRow rows[] = {
        {"forest", rgb(232, 237, 231), rgb(23, 35, 27), rgb(23, 35, 27)},
        {"sage", rgb(232, 235, 224), rgb(78, 90, 60), rgb(57, 66, 41)},
        {"clay", rgb(240, 228, 218), rgb(138, 90, 60), rgb(92, 60, 36)},
        {"cream", rgb(241, 236, 224), rgb(110, 96, 72), rgb(74, 64, 48)},
        {"stone", rgb(234, 234, 229), rgb(107, 107, 102), rgb(74, 74, 69)},
        {"blush", rgb(240, 226, 220), rgb(158, 106, 96), rgb(106, 68, 60)},
        {"sky", rgb(227, 232, 236), rgb(78, 102, 117), rgb(47, 66, 80)},
        {"plum", rgb(232, 224, 236), rgb(110, 78, 122), rgb(74, 48, 88)},
        {"ochre", rgb(236, 228, 216), rgb(138, 112, 64), rgb(92, 74, 40)},
        {"olive", rgb(228, 232, 220), rgb(90, 104, 64), rgb(60, 74, 40)},
    };
    const auto& palette = ToneColor::palette();
    ASSERT_EQ(palette.size(), std::size(rows));
    for (qsizetype i = 0; i < palette.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(palette[i].name, QLatin1String(rows[i].name));
        EXPECT_EQ(palette[i].tone.bg.rgba(), rows[i].bg.rgba());
        EXPECT_EQ(palette[i].tone.dot.rgba(), rows[i].dot.rgba());
        EXPECT_EQ(palette[i].tone.text.rgba(), rows[i].text.rgba());
        EXPECT_GE(contrast(palette[i].tone.text, palette[i].tone.bg), 4.5) << "the label reads on its chip";
    }
    EXPECT_EQ(palette[0].tone.dot, palette[0].tone.text);
}

struct IndexCase
{
    qint64 index;
    const char* name;
};

TEST(ToneColorTest, AnyIndexSelectsOneOfTheTen)
{
    const IndexCase cases[] = {
        {0, "forest"},
        {9, "olive"},
        {10, "forest"},
        {13, "cream"},
        {-1, "olive"},
        {-11, "olive"},
        {-10, "forest"},
        {-9, "sage"},
        {123456789, "olive"},
        {std::numeric_limits<qint64>::min(), "clay"},
        {std::numeric_limits<qint64>::max(), "plum"},
    };
    Tones tones;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(tones.nameForIndex(c.index), name);
        EXPECT_EQ(ToneColor::forIndex(c.index), ToneColor::named(name));
    }
}

TEST(ToneColorTest, UnknownNamesGiveForest)
{
    const ToneColor forest = ToneColor::palette().first().tone;
    EXPECT_EQ(ToneColor::named(QStringLiteral("plum")), ToneColor::palette()[7].tone);
    EXPECT_EQ(ToneColor::named(QStringLiteral("olive")), ToneColor::palette()[9].tone);
    for (const auto* name : {"Forest", "Plum", "", "PLUM", "plum ", "teal"})
        EXPECT_EQ(ToneColor::named(QString::fromLatin1(name)), forest) << name;
}

} // namespace

namespace {

// Every tone's chip on a card, in both themes: its text reads on its fill, its dot
// stands out from it, and the fill is the tone's dot thinly over the paper.
TEST(ToneColorTest, EveryChipsTextReadsOnItsFillInBothThemes)
{
    for (const bool dark : {false, true}) {
        const PendroColors& colors = dark ? PendroColors::dark() : PendroColors::light();
        for (qsizetype i = 0; i < ToneColor::palette().size(); ++i) {
            const ToneColor::Named& tone = ToneColor::palette().at(i);
            SCOPED_TRACE(tone.name.toStdString() + (dark ? " dark" : " light"));
            const ToneChip chip = ToneChip::make(tone.tone, colors);
            EXPECT_GE(ToneChip::contrast(chip.text, chip.fill), 4.5);
            EXPECT_GE(ToneChip::contrast(chip.dot, chip.fill), 3) << "its dot stands out from it";
            const double a = dark ? 0.28 : 0.15;
            EXPECT_NEAR(chip.fill.redF(), colors.paper.redF() + (tone.tone.dot.redF() - colors.paper.redF()) * a, 0.01);
        }
    }
    // the ratio itself: black on white is 21:1, a colour on itself 1:1
    EXPECT_NEAR(ToneChip::contrast(Qt::black, Qt::white), 21, 0.01);
    EXPECT_NEAR(ToneChip::contrast(QColor(78, 102, 117), QColor(78, 102, 117)), 1, 0.001);
}

} // namespace

namespace {

// Every tone's mark on a card, in both themes: it stands out from the paper as
// graphics must (3:1) and white initials read on it as text must (4.5:1); a dot
// that already does both is drawn as it is.
TEST(ToneColorTest, EveryMarkStandsOutFromTheCardAndCarriesWhiteTextInBothThemes)
{
    for (const bool dark : {false, true}) {
        const PendroColors& colors = dark ? PendroColors::dark() : PendroColors::light();
        for (const ToneColor::Named& tone : ToneColor::palette()) {
            SCOPED_TRACE(tone.name.toStdString() + (dark ? " dark" : " light"));
            const QColor mark = ToneColor::mark(tone.tone.dot, colors);
            EXPECT_GE(contrast(mark, colors.paper), 3);
            EXPECT_GE(contrast(Qt::white, mark), 4.5);
            if (contrast(tone.tone.dot, colors.paper) >= 3 && contrast(Qt::white, tone.tone.dot) >= 4.5)
                EXPECT_EQ(mark, tone.tone.dot);
        }
    }
    // the darkest tone is its own mark on white paper, and lifted on the dark one
    const QColor forest = ToneColor::palette().first().tone.dot;
    EXPECT_EQ(ToneColor::mark(forest, PendroColors::light()), forest);
    EXPECT_GT(ToneColor::mark(forest, PendroColors::dark()).lightnessF(), forest.lightnessF());
}

} // namespace
