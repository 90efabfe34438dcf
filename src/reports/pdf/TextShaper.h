#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QString>

class QPaintDevice;

namespace PdfExport {

// Glyphs that a document cannot hold as text, drawn as a picture: a colour face's
// glyphs are bitmaps or coloured layers, which a PDF keeps only as outlines that
// such a face lacks, so readers would draw nothing in their place.
struct ShapedPicture
{
    QGlyphRun run;
    QRectF rect; // from the left end of the baseline
    QImage image;
};

// A text laid out on one line.
struct ShapedText
{
    QList<QGlyphRun> runs; // positions from the left end of the baseline
    QList<ShapedPicture> pictures;
    qreal advance = 0;
};

// Measures, cuts and lays out single lines in one font on one device. A text of
// plain Latin characters that the font's own face holds is read straight from the
// face's glyph table, with the same glyphs and advances as Qt's layout gives it
// (which, without shaping, is one glyph per character at its own advance, kerning
// none): a full layout costs far more than the few glyphs of a table cell.
// Anything else (other faces, letter spacing, marks, other scripts) goes through
// the layout; emoji sequences are shaped there, and glyphs of a colour face come
// as pictures.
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
    qreal laidOutAdvance(const QString& text) const;
    bool colourFace(const QRawFont& face) const;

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
    mutable QHash<QString, bool> m_colourFaces; // by family and style
};

} // namespace PdfExport
