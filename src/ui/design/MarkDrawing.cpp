/*
 * Reads a small subset of SVG into a list of shapes and paints them at a given size. Parsing is
 * one forward pass: the svg element sets the view box, gradients go into a table by id, and each
 * rect, circle or path becomes a shape that may use a gradient already read. An unknown element, a
 * transform on a shape or a paint that cannot be read gives up the whole drawing, so no partial
 * mark comes out.
 */
#include "ui/design/MarkDrawing.h"

#include "ui/design/SymbolPath.h"

#include <QFile>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QXmlStreamReader>

namespace {

// A missing number and an unreadable one, such as "50%" or "12px", both give `otherwise`.
qreal number(const QXmlStreamAttributes& attributes, QLatin1String name, qreal otherwise = 0)
{
    bool ok = false;
    const qreal value = attributes.value(name).toDouble(&ok);
    return ok ? value : otherwise;
}

// A colour, "none", or "url(#id)" of a gradient read before; false for anything else.
bool paintOf(QStringView text, const QHash<QString, QLinearGradient>& gradients, QBrush& brush)
{
    if (text.isEmpty() || text == u"none") {
        brush = Qt::NoBrush;
        return true;
    }
    if (text.startsWith(u"url(#") && text.endsWith(u')')) {
        // Five characters precede the id and one follows it: "url(#a)" has 7, so mid(5, 1) gives
        // "a".
        const auto found = gradients.constFind(text.mid(5, text.size() - 6).toString());
        if (found == gradients.cend())
            return false;
        brush = QBrush(*found);
        return true;
    }
    const QColor color = QColor::fromString(text);
    brush = color;
    return color.isValid();
}

} // namespace

MarkDrawing MarkDrawing::fromSvg(const QByteArray& svg)
{
    MarkDrawing drawing;
    QHash<QString, QLinearGradient> gradients;
    QString gradientId;
    QXmlStreamReader xml(svg);
    // An XML error ends the loop as well, because atEnd() turns true; hasError() below tells it
    // from a proper end.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        const QStringView name = xml.name();
        if (name == u"svg") {
            // Only spaces separate the parts: "0 0 24 24" gives four, while "0,0,24,24" gives one
            // and falls back to width and height.
            const auto box = a.value(QLatin1String("viewBox")).split(u' ', Qt::SkipEmptyParts);
            if (box.size() == 4)
                drawing.viewBox = QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
            else
                drawing.viewBox = QRectF(0, 0, number(a, QLatin1String("width")), number(a, QLatin1String("height")));
            continue;
        }
        // Only the element itself is passed over; the gradients inside it arrive as the next start
        // elements.
        if (name == u"defs")
            continue;
        if (name == u"linearGradient") {
            // in the bounding box of the shape it fills, as SVG's default says
            gradientId = a.value(QLatin1String("id")).toString();
            // Without coordinates the line runs from (0, 0) to (1, 0), from left to right across
            // the shape.
            QLinearGradient gradient(number(a, QLatin1String("x1")), number(a, QLatin1String("y1")),
                                     number(a, QLatin1String("x2"), 1), number(a, QLatin1String("y2")));
            gradient.setCoordinateMode(QGradient::ObjectMode);
            gradients.insert(gradientId, gradient);
            continue;
        }
        if (name == u"stop") {
            const QColor color = QColor::fromString(a.value(QLatin1String("stop-color")));
            if (!gradients.contains(gradientId) || !color.isValid())
                return {};
            // The stop belongs to the gradient read last. A brush copies its gradient, so the
            // stops must stand in the file before the shape that uses them.
            gradients[gradientId].setColorAt(number(a, QLatin1String("offset")), color);
            continue;
        }
        // Transforms are not applied, so a shape with one would land in the wrong place.
        if (a.hasAttribute(QLatin1String("transform")))
            return {};
        Shape shape;
        if (name == u"rect") {
            // Serves as the default for a missing ry too, which makes the corners round.
            const qreal rx = number(a, QLatin1String("rx"));
            shape.path.addRoundedRect(QRectF(number(a, QLatin1String("x")), number(a, QLatin1String("y")),
                                             number(a, QLatin1String("width")), number(a, QLatin1String("height"))),
                                      rx, number(a, QLatin1String("ry"), rx));
        } else if (name == u"circle") {
            const qreal r = number(a, QLatin1String("r"));
            shape.path.addEllipse(QPointF(number(a, QLatin1String("cx")), number(a, QLatin1String("cy"))), r, r);
        } else if (name == u"path") {
            if (!SymbolPath::parsePathData(a.value(QLatin1String("d")), shape.path))
                return {};
        } else {
            return {}; // masks, images, filters, text: not in the subset
        }
        // SVG fills black unless told otherwise
        if (!paintOf(a.hasAttribute(QLatin1String("fill")) ? a.value(QLatin1String("fill")) : u"black", gradients,
                     shape.fill))
            return {};
        QBrush stroke;
        // A missing stroke is an empty text, which paintOf() takes as none; a missing fill is
        // black instead.
        if (!paintOf(a.value(QLatin1String("stroke")), gradients, stroke))
            return {};
        if (stroke.style() != Qt::NoBrush) {
            shape.stroke = QPen(stroke, number(a, QLatin1String("stroke-width"), 1));
            const QStringView cap = a.value(QLatin1String("stroke-linecap"));
            shape.stroke.setCapStyle(cap == u"round" ? Qt::RoundCap : cap == u"square" ? Qt::SquareCap : Qt::FlatCap);
            const QStringView join = a.value(QLatin1String("stroke-linejoin"));
            shape.stroke.setJoinStyle(join == u"round"   ? Qt::RoundJoin
                                      : join == u"bevel" ? Qt::BevelJoin
                                                         : Qt::SvgMiterJoin);
        }
        drawing.shapes.append(shape);
    }
    // paint() divides by the view box's size, so a drawing with an empty one is refused here.
    if (xml.hasError() || drawing.viewBox.isEmpty())
        return {};
    return drawing;
}

MarkDrawing MarkDrawing::fromFile(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives the same empty drawing as one that cannot be parsed.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromSvg(file.readAll());
}

void MarkDrawing::paint(QPainter* painter, QSizeF size) const
{
    if (isNull() || size.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The painter applies the later call to a point first, so the box's origin is taken off before
    // scaling. With a box of 20 by 20 at (10, 10) painted at 40 by 40, x = 20 becomes 10 and then
    // 20. Each axis has its own factor, so a size of other proportions stretches the mark.
    painter->scale(size.width() / viewBox.width(), size.height() / viewBox.height());
    painter->translate(-viewBox.topLeft());
    for (const Shape& shape : shapes) {
        painter->setPen(shape.stroke);
        painter->setBrush(shape.fill);
        painter->drawPath(shape.path);
    }
    painter->restore();
}
