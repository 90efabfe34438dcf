#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

// The shape of a single-colour icon: the filled paths of its SVG file, read from
// the subset that flat symbolic icons use (path and group elements, path data
// without arcs, opacity). Tinting is the painter's: every path takes one colour.
struct SymbolPath
{
    struct Part
    {
        QPainterPath path;
        qreal opacity = 1;
    };

    QList<Part> parts;
    QRectF viewBox;

    bool isNull() const { return parts.isEmpty(); }

    // Null when the file cannot be read or uses what the subset lacks.
    static SymbolPath fromFile(const QString& fileName);
    static SymbolPath fromSvg(const QByteArray& svg);
    // Path data ("M 1 2 l 3 4 z"); false on a command the subset lacks or bad numbers.
    static bool parsePathData(QStringView data, QPainterPath& path);
};
