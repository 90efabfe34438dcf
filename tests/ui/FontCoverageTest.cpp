#include "ui/design/DesignFonts.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/Typography.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Every character the interface's own texts use beyond ASCII: key names, arrows,
// separators, marks of the voice feedback, quotes and ellipses.
const char32_t textCharacters[] = {
    U'⌃', U'⌥', U'⇧', U'⌘', U'→', U'·', U'✓', U'⏸', U'…', U'“', U'”', U'•', U'—', U'×', U'−', U'≤', U'≈',
};

// The font alone, without fallback to whatever else the machine has.
QFont exactly(const QString& family, int weight = QFont::Normal)
{
    QFont font(family);
    font.setWeight(QFont::Weight(weight));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

TEST(FontCoverageTest, TheTwoFontsAreLoadedFromTheirFiles)
{
    const DesignFonts::Loaded loaded = DesignFonts::load();
    EXPECT_TRUE(loaded.ok()) << loaded.missingFiles.join(u", ").toStdString();
    EXPECT_TRUE(loaded.families.contains(DesignFonts::uiFamily));
    EXPECT_TRUE(loaded.families.contains(DesignFonts::monoFamily));
    EXPECT_EQ(QGuiApplication::font().family(), DesignFonts::uiFamily);
    EXPECT_TRUE(QFontDatabase::isFixedPitch(DesignFonts::monoFamily));
    // every weight the styles use resolves to a real cut of the UI font
    for (const Typo typo : {Typo::PageTitle, Typo::SectionLabel, Typo::CardLabel, Typo::Body}) {
        const QFont font = TypoStyle::of(typo).font();
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), DesignFonts::uiFamily);
        EXPECT_EQ(info.weight(), font.weight()) << static_cast<int>(typo);
    }
}

TEST(FontCoverageTest, EveryTextCharacterIsDrawnByTheUIFontOrAnIcon)
{
    DesignFonts::load();
    for (const int weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        const QFontMetricsF ui(exactly(DesignFonts::uiFamily, weight));
        for (char32_t c = 0x20; c < 0x7f; ++c)
            EXPECT_TRUE(ui.inFontUcs4(c)) << "U+" << std::hex << uint(c);
        for (const char32_t c : textCharacters) {
            const QString icon = DesignFonts::iconForCharacter(c);
            if (icon.isEmpty())
                EXPECT_TRUE(ui.inFontUcs4(c)) << "U+" << std::hex << uint(c) << " weight " << std::dec << weight;
            else
                EXPECT_FALSE(SymbolIcon::symbol(icon).isNull()) << icon.toStdString();
        }
    }
}

TEST(FontCoverageTest, TheMonospacedFontDrawsDigitsAndKeyNames)
{
    DesignFonts::load();
    const QFontMetricsF mono(exactly(DesignFonts::monoFamily));
    for (const char32_t c : {U'0', U'9', U':', U'⌃', U'⌥', U'⇧', U'⌘', U'→', U'·'})
        EXPECT_TRUE(mono.inFontUcs4(c)) << "U+" << std::hex << uint(c);
    // figures keep their width as they change
    EXPECT_EQ(mono.horizontalAdvance(QStringLiteral("1:11")), mono.horizontalAdvance(QStringLiteral("8:88")));
}

} // namespace

// Emoji in a title are drawn in colour by the emoji font the setup installs, in
// both of the app's fonts, not as boxes.
TEST(FontCoverageTest, EmojiAreDrawnInColour)
{
    DesignFonts::load();
    for (const QString& family : {DesignFonts::uiFamily, DesignFonts::monoFamily}) {
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QFont font(family);
            font.setPixelSize(24);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, 0, 120, 40), Qt::AlignCenter, QStringLiteral("\U0001F680\U0001F34E"));
        }
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                coloured += c.hsvSaturation() > 100 && c.value() > 60;
            }
        EXPECT_GT(coloured, 50) << family.toStdString();
    }
}
