#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QString>

class QPaintDevice;

namespace PdfExport {

// A text laid out on one line.
struct ShapedText
{
    QList<QGlyphRun> runs; // positions from the left end of the baseline
    qreal advance = 0;
};

// Measures, cuts and lays out single lines in one font on one device. A text of
// plain Latin characters that the font's own face holds is read straight from the
// face's glyph table, with the same glyphs and advances as Qt's layout gives it
// (which, without shaping, is one glyph per character at its own advance, kerning
// none): a full layout costs far more than the few glyphs of a table cell.
// Anything else (other faces, letter spacing, marks, other scripts) goes through
// the layout.
class TextShaper
{
public:
    TextShaper(const QFont& font, QPaintDevice* device);

    qreal advance(const QString& text) const;
    ShapedText shape(const QString& text) const;

    // The text cut at a character boundary and ended with "…" so that it fits
    // `maxWidth` points.
    QString truncate(const QString& text, qreal maxWidth) const;

private:
    // The glyphs of `text` and their advances from the face's table, false when it
    // needs the layout.
    bool readGlyphs(const QString& text, QList<quint32>& glyphs, QList<qreal>& advances) const;
    QString truncateLaidOut(const QString& text, qreal width, qreal available) const;

    QFont m_font; // resolved for the device
    QPaintDevice* m_device;
    QFontMetricsF m_metrics;
    QRawFont m_face;
    bool m_direct = false; // no letter or word spacing: the face's advances are the layout's
    // The face's glyph and advance of each plain character, by character code
    // (Latin-1, then the ellipsis); glyph 0 where the face has none.
    struct Glyph
    {
        quint32 index = 0;
        qreal advance = 0;
    };
    QList<Glyph> m_plain;
    mutable qreal m_ellipsisWidth = -1;
};

} // namespace PdfExport
