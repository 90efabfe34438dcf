#pragma once

#include <QBrush>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

class QPainter;

// A coloured drawing read from an SVG file, from the subset the app's mark uses:
// rectangles (rounded), circles and paths (path data without arcs), each filled
// with a colour or a linear gradient and stroked with a colour. Drawn with the
// painter, so that showing the mark needs neither Qt's SVG module nor the image
// reader and the format plugins it loads.
struct MarkDrawing
{
    struct Shape
    {
        QPainterPath path;
        QBrush fill = Qt::NoBrush;
        QPen stroke = Qt::NoPen;
    };

    QList<Shape> shapes;
    QRectF viewBox;

    bool isNull() const { return shapes.isEmpty(); }

    // Null when the file cannot be read or uses what the subset lacks.
    static MarkDrawing fromFile(const QString& fileName);
    static MarkDrawing fromSvg(const QByteArray& svg);

    // Draws the view box over `size`.
    void paint(QPainter* painter, QSizeF size) const;
};
