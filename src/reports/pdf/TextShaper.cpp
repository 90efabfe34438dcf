#include "reports/pdf/TextShaper.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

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
        return m_metrics.horizontalAdvance(text);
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
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return shaped;
    shaped.advance = line.horizontalAdvance();
    shaped.runs = line.glyphRuns();
    const QPointF baseline(0, line.ascent());
    for (QGlyphRun& run : shaped.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& point : positions)
            point -= baseline;
        run.setPositions(positions);
    }
    return shaped;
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
        width = m_metrics.horizontalAdvance(text);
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
    const auto fits = [&](qsizetype n) { return m_metrics.horizontalAdvance(text.left(ends[n - 1])) <= available; };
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
