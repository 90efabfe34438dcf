#include "reports/pdf/TextShaper.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// Characters that are one glyph each, one user-perceived character each, and laid
// out without shaping: printable ASCII and Latin-1 (no soft hyphen, no no-break
// space, which the layout treats apart), and the ellipsis of cut texts.
bool plainCharacter(char16_t c)
{
    return (c >= 0x20 && c < 0x7f) || (c >= 0xa1 && c <= 0xff && c != 0xad) || c == 0x2026;
}

// Where a plain character's glyph is kept in a shaper's table.
qsizetype slotOf(char16_t c)
{
    return c <= 0xff ? c : 0x100;
}

// Whether a user-perceived character is an emoji sequence: several characters that
// the colour face draws as one glyph once shaped (joined by U+200D, with a
// presentation selector or a keycap, a skin tone, a flag's pair, a tag).
bool emojiSequence(QStringView cluster)
{
    if (cluster.size() < 2)
        return false;
    for (const char32_t c : cluster.toUcs4())
        if (c == 0x200d || c == 0xfe0f || c == 0x20e3 || (c >= 0x1f1e6 && c <= 0x1f1ff)
            || (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0xe0020 && c <= 0xe007f))
            return true;
    return false;
}

// The emoji sequences of `text`, shaped: the export's faces are laid out without
// shaping (see PdfFonts), which would draw a sequence as its separate parts.
QList<QTextLayout::FormatRange> shapedSequences(const QString& text, const QFont& font)
{
    QList<QTextLayout::FormatRange> ranges;
    const bool mayHaveOne = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isHighSurrogate() || c.unicode() == 0x200d || c.unicode() == 0xfe0f || c.unicode() == 0x20e3;
    });
    if (!mayHaveOne)
        return ranges;
    QTextCharFormat shaped;
    shaped.setFontStyleStrategy(QFont::StyleStrategy(font.styleStrategy() & ~QFont::PreferNoShaping));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        const qsizetype end = finder.position();
        if (emojiSequence(QStringView(text).sliced(start, end - start)))
            ranges.append({int(start), int(end - start), shaped});
        start = end;
    }
    return ranges;
}

// Pictures of glyphs are drawn at this many pixels to the point: sharp in print.
constexpr qreal pictureScale = 8;

// The run drawn into a picture as the screen draws it, over the run's own line
// box (the face's ascent and descent).
PdfExport::ShapedPicture pictureOf(const QGlyphRun& run)
{
    const QRawFont face = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
    qreal start = positions.value(0).x();
    qreal end = start;
    for (qsizetype i = 0; i < positions.size() && i < advances.size(); ++i) {
        start = std::min(start, positions[i].x());
        end = std::max(end, positions[i].x() + advances[i].x());
    }
    const QPointF topLeft(start, -face.ascent());
    const QSize pixels(int(std::ceil((end - start) * pictureScale)),
                       int(std::ceil((face.ascent() + face.descent()) * pictureScale)));
    PdfExport::ShapedPicture picture{run, QRectF(topLeft, QSizeF(pixels) / pictureScale), {}};
    if (pixels.isEmpty())
        return picture;
    QRawFont large = face;
    large.setPixelSize(face.pixelSize() * pictureScale);
    QList<QPointF> scaled;
    scaled.reserve(positions.size());
    for (const QPointF& point : positions)
        scaled.append((point - topLeft) * pictureScale);
    QGlyphRun drawn;
    drawn.setRawFont(large);
    drawn.setGlyphIndexes(glyphs);
    drawn.setPositions(scaled);
    picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.image.fill(Qt::transparent);
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawGlyphRun(QPointF(), drawn);
    return picture;
}

} // namespace

namespace PdfExport {

TextShaper::TextShaper(const QFont& font, QPaintDevice* device)
    : m_font(font, device), m_device(device), m_metrics(font, device)
{
    m_face = QRawFont::fromFont(m_font);
    m_direct = m_face.isValid() && m_font.letterSpacing() == 0 && m_font.wordSpacing() == 0;
    if (!m_direct)
        return;
    QString characters;
    for (char16_t c = 0; c <= 0xff; ++c)
        characters += plainCharacter(c) ? QChar(c) : QChar(u' ');
    characters += QChar(u'\u2026');
    const QList<quint32> glyphs = m_face.glyphIndexesForString(characters);
    const QList<QPointF> advances = m_face.advancesForGlyphIndexes(glyphs);
    if (glyphs.size() != characters.size() || advances.size() != glyphs.size()) {
        m_direct = false;
        return;
    }
    m_plain.resize(glyphs.size());
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        if (plainCharacter(characters[i].unicode()))
            m_plain[i] = {glyphs[i], advances[i].x()};
}

bool TextShaper::readGlyphs(const QString& text, QList<quint32>& glyphs, QList<qreal>& advances) const
{
    if (!m_direct || text.isEmpty())
        return false;
    glyphs.resize(text.size());
    advances.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!plainCharacter(c))
            return false;
        const Glyph& glyph = m_plain[slotOf(c)];
        if (glyph.index == 0)
            return false; // a character the face lacks: the layout finds another face
        glyphs[i] = glyph.index;
        advances[i] = glyph.advance;
    }
    return true;
}

qreal TextShaper::advance(const QString& text) const
{
    QList<quint32> glyphs;
    QList<qreal> advances;
    if (!readGlyphs(text, glyphs, advances))
        return laidOutAdvance(text);
    qreal width = 0;
    for (const qreal a : advances)
        width += a;
    return width;
}

ShapedText TextShaper::shape(const QString& text) const
{
    ShapedText shaped;
    QList<quint32> glyphs;
    QList<qreal> advances;
    if (readGlyphs(text, glyphs, advances)) {
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        qreal x = 0;
        for (const qreal a : advances) {
            positions.append(QPointF(x, 0));
            x += a;
        }
        QGlyphRun run;
        run.setRawFont(m_face);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        shaped.runs = {run};
        shaped.advance = x;
        return shaped;
    }

    QTextLayout layout(text, m_font, m_device);
    layout.setFormats(shapedSequences(text, m_font));
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return shaped;
    shaped.advance = line.horizontalAdvance();
    const QPointF baseline(0, line.ascent());
    for (QGlyphRun run : line.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& point : positions)
            point -= baseline;
        run.setPositions(positions);
        if (colourFace(run.rawFont()))
            shaped.pictures.append(pictureOf(run));
        else
            shaped.runs.append(run);
    }
    return shaped;
}

qreal TextShaper::laidOutAdvance(const QString& text) const
{
    const QList<QTextLayout::FormatRange> sequences = shapedSequences(text, m_font);
    if (sequences.isEmpty())
        return m_metrics.horizontalAdvance(text);
    QTextLayout layout(text, m_font, m_device);
    layout.setFormats(sequences);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.horizontalAdvance() : 0;
}

// Colour bitmaps (CBDT with its CBLC index, or sbix) or colour layers (COLR).
bool TextShaper::colourFace(const QRawFont& face) const
{
    const QString key = face.familyName() + u'/' + face.styleName();
    auto known = m_colourFaces.constFind(key);
    if (known == m_colourFaces.cend()) {
        bool colour = false;
        for (const char* table : {"CBLC", "COLR", "sbix"})
            colour = colour || !face.fontTable(table).isEmpty();
        known = m_colourFaces.insert(key, colour);
    }
    return *known;
}

QString TextShaper::truncate(const QString& text, qreal maxWidth) const
{
    if (maxWidth <= 0)
        return {};
    QList<quint32> glyphs;
    QList<qreal> advances;
    const bool direct = readGlyphs(text, glyphs, advances);
    qreal width = 0;
    if (direct) {
        for (const qreal a : advances)
            width += a;
    } else {
        width = laidOutAdvance(text);
    }
    if (width <= maxWidth)
        return text;
    if (m_ellipsisWidth < 0)
        m_ellipsisWidth = advance(ellipsis);
    const qreal available = maxWidth - m_ellipsisWidth;
    if (available <= 0)
        return ellipsis;

    QString cut;
    if (direct) {
        // One glyph per character and one character per user-perceived one.
        qsizetype n = 0;
        qreal head = 0;
        while (n < advances.size() && head + advances[n] <= available)
            head += advances[n++];
        cut = text.left(n);
    } else {
        cut = truncateLaidOut(text, width, available);
    }
    qsizetype first = 0;
    qsizetype last = cut.size();
    while (first < last && (cut[first] == u' ' || cut[first] == u'\t'))
        ++first;
    while (last > first && (cut[last - 1] == u' ' || cut[last - 1] == u'\t'))
        --last;
    return cut.mid(first, last - first) + ellipsis;
}

// The longest head of whole user-perceived characters no wider than `available`.
QString TextShaper::truncateLaidOut(const QString& text, qreal width, qreal available) const
{
    // Ends of the user-perceived characters, in UTF-16 units.
    QList<qsizetype> ends;
    ends.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ends.append(finder.position());
    // The most characters whose text fits. Each measure lays the text out, so the
    // search starts where the average width puts the cut, and the next character
    // usually settles it.
    const auto fits = [&](qsizetype n) { return laidOutAdvance(text.left(ends[n - 1])) <= available; };
    qsizetype lo = 0;               // fits (no character always does)
    qsizetype hi = ends.size() - 1; // at most: the whole text is too wide
    if (hi > 0) {
        const auto guess = std::clamp(qsizetype(available / width * qreal(ends.size())), qsizetype(1), hi);
        if (fits(guess)) {
            lo = guess;
            if (guess < hi && !fits(guess + 1))
                hi = guess;
            else
                lo = std::min(guess + 1, hi);
        } else {
            hi = guess - 1;
            if (hi > 0 && fits(hi))
                lo = hi;
        }
    }
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo ? text.left(ends[lo - 1]) : QString();
}

} // namespace PdfExport
