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
// face's glyph table, with the same glyphs, advances and kerning as Qt's layout
// gives it: a full layout costs far more than the few glyphs of a table cell.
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
    // The glyphs of `text` from the face's table, false when it needs the layout.
    // `kerned`: advances with the pair that follows each glyph; `plain` (optional):
    // without it.
    bool readGlyphs(const QString& text, QList<quint32>& glyphs, QList<QPointF>& kerned,
                    QList<QPointF>* plain = nullptr) const;
    QString truncateLaidOut(const QString& text, qreal width, qreal available) const;

    QFont m_font; // resolved for the device
    QPaintDevice* m_device;
    QFontMetricsF m_metrics;
    QRawFont m_face;
    bool m_direct = false; // no letter or word spacing: the face's advances are the layout's
    mutable qreal m_ellipsisWidth = -1;
};

} // namespace PdfExport
