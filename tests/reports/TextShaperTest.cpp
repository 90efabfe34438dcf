#include "reports/pdf/TextShaper.h"
#include "reports/pdf/PdfFonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Qt's own layout of one line, positions from the left end of the baseline.
struct Laid
{
    QList<QGlyphRun> runs;
    qreal advance = 0;
};

Laid layOut(const QString& text, const QFont& font, QPaintDevice* device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Laid laid;
    laid.advance = line.horizontalAdvance();
    for (QGlyphRun run : line.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p.ry() -= line.ascent();
        run.setPositions(positions);
        laid.runs.append(run);
    }
    return laid;
}

// A face with a table of kerned pairs (the export's own faces kern only by shaping
// rules, which are off).
QFont kernedFace()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

// Whichever way a text is shaped (straight from the face's glyph table or through
// the layout), the glyphs, their faces and places, and the advance are the
// layout's own: the document reads and looks the same.
TEST(TextShaper, GivesTheLayoutsGlyphsAndPlaces)
{
    QPdfWriter writer(QStringLiteral("/dev/null"));
    writer.setResolution(72);
    QFont spaced = PdfFonts::sans(11, QFont::DemiBold);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    struct Case
    {
        const char* name;
        QFont font;
        const char* text;
    };
    const Case cases[] = {
        {"date", PdfFonts::mono(10), "2025-03-09"},
        {"time", PdfFonts::mono(10), "12:05 AM"},
        {"duration", PdfFonts::mono(10), "1h 02m 05s"},
        {"cut title", PdfFonts::mono(10), "Task number 1234 with a realis\u2026"},
        {"bold mono", PdfFonts::mono(10, QFont::DemiBold), "Total"},
        {"kerned pairs", PdfFonts::sans(11, QFont::DemiBold), "AVAVAV To Ta Ty Yo WAVE"},
        {"Latin-1", PdfFonts::sans(9), "Caf\u00e9 \u00bfQu\u00e9? na\u00efve \u00c5ngstr\u00f6m"},
        {"summary line", PdfFonts::sans(14, QFont::DemiBold), "12h 30m total  \u00b7  8 entries"},
        {"spaces at the ends", PdfFonts::sans(9), "  padded  "},
        {"punctuation", PdfFonts::sans(10, QFont::Medium), "2025-03-01 to 2025-03-31 (#1) & {x}"},
        {"legacy kerning table", kernedFace(), "AVAVAV To Ta Ty Yo WAVE"},
        {"letter spacing", spaced, "ENTRIES"},
        {"another face", PdfFonts::mono(10), "\u65e5\u672c\u8a9e review"},
        {"combining mark", PdfFonts::sans(9), "e\u0301te\u0301"},
        {"no-break space", PdfFonts::sans(9), "9\u00a0AM"},
        {"soft hyphen", PdfFonts::sans(9), "soft\u00adhyphen"},
        {"tab", PdfFonts::mono(10), "a\tb"},
        {"emoji", PdfFonts::sans(9), "Ship it \U0001F680"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        const PdfExport::TextShaper shaper(c.font, &writer);
        const PdfExport::ShapedText shaped = shaper.shape(text);
        const Laid laid = layOut(text, c.font, &writer);
        EXPECT_EQ(shaped.advance, laid.advance);
        EXPECT_EQ(shaper.advance(text), QFontMetricsF(c.font, &writer).horizontalAdvance(text));
        // Runs may split differently; their glyphs, in order, may not.
        QList<quint32> glyphs, laidGlyphs;
        QList<QPointF> positions, laidPositions;
        QList<QRawFont> faces, laidFaces;
        // a colour face's glyphs come as pictures, after the others
        QList<QGlyphRun> runs = shaped.runs;
        for (const PdfExport::ShapedPicture& picture : shaped.pictures)
            runs.append(picture.run);
        for (const QGlyphRun& run : std::as_const(runs)) {
            glyphs += run.glyphIndexes();
            positions += run.positions();
            faces.insert(faces.size(), run.glyphIndexes().size(), run.rawFont());
        }
        for (const QGlyphRun& run : laid.runs) {
            laidGlyphs += run.glyphIndexes();
            laidPositions += run.positions();
            laidFaces.insert(laidFaces.size(), run.glyphIndexes().size(), run.rawFont());
        }
        EXPECT_EQ(glyphs, laidGlyphs);
        EXPECT_EQ(positions, laidPositions);
        EXPECT_TRUE(faces == laidFaces);
    }
}

// An emoji, alone or a sequence of several characters, is one glyph of the colour
// face, drawn in colour into a picture that stands where the glyph would; the
// text around it stays text, and the advance counts the emoji once.
TEST(TextShaper, EmojiComeAsOneColouredPictureEach)
{
    QPdfWriter writer(QStringLiteral("/dev/null"));
    writer.setResolution(72);
    const QFont font = PdfFonts::mono(10);
    const PdfExport::TextShaper shaper(font, &writer);
    const qreal space = shaper.advance(QStringLiteral(" "));
    const struct
    {
        const char* name;
        const char* emoji;
    } cases[] = {
        {"one character", "\U0001F680"},
        {"joined by U+200D", "\U0001F9D1\u200D\U0001F4BB"},
        {"with a skin tone", "\U0001F44D\U0001F3FD"},
        {"a flag", "\U0001F1E9\U0001F1EA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("a ") + QString::fromUtf8(c.emoji) + QStringLiteral(" b");
        const PdfExport::ShapedText shaped = shaper.shape(text);
        ASSERT_EQ(shaped.pictures.size(), 1);
        const PdfExport::ShapedPicture& picture = shaped.pictures.first();
        EXPECT_EQ(picture.run.glyphIndexes().size(), 1);
        qsizetype textGlyphs = 0;
        for (const QGlyphRun& run : shaped.runs)
            textGlyphs += run.glyphIndexes().size();
        EXPECT_EQ(textGlyphs, 4) << "a, b and the spaces";
        // where the glyph stands: after "a ", across the baseline, a few points wide
        EXPECT_NEAR(picture.rect.left(), 2 * space, 0.5);
        EXPECT_LT(picture.rect.top(), -5);
        EXPECT_GT(picture.rect.bottom(), 0);
        EXPECT_GT(picture.rect.width(), 5);
        EXPECT_LT(picture.rect.width(), 20);
        EXPECT_EQ(shaper.advance(text), shaped.advance);
        int coloured = 0;
        const QImage image = picture.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.alpha() > 128
                    && std::max({p.red(), p.green(), p.blue()}) - std::min({p.red(), p.green(), p.blue()}) > 60)
                    ++coloured;
            }
        EXPECT_GT(coloured, image.width() * image.height() / 10);
    }
}

// A cut in a face with kerned pairs measures its head as the layout does.
TEST(TextShaper, CutsKernedTextWhereTheLayoutFitsIt)
{
    QPdfWriter writer(QStringLiteral("/dev/null"));
    writer.setResolution(72);
    const QFont font = kernedFace();
    if (QFontInfo(font).family() != QStringLiteral("DejaVu Sans"))
        GTEST_SKIP() << "no face with a table of kerned pairs";
    const QFontMetricsF metrics(font, &writer);
    const PdfExport::TextShaper shaper(font, &writer);
    const QString text = QStringLiteral("AVAVAVAVAVAVAVAVAVAV To Ta Ty Yo");
    const qreal ellipsis = metrics.horizontalAdvance(QStringLiteral("\u2026"));
    for (qsizetype n = 1; n < text.size(); ++n) {
        SCOPED_TRACE(n);
        // Room for exactly n characters and the ellipsis.
        const qreal maxWidth = metrics.horizontalAdvance(text.left(n)) + ellipsis;
        if (maxWidth >= metrics.horizontalAdvance(text))
            break; // the whole text fits
        EXPECT_EQ(shaper.truncate(text, maxWidth), text.left(n).trimmed() + QStringLiteral("\u2026"));
    }
}
