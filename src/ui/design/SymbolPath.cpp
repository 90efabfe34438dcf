/*
 * Reads a small subset of SVG into filled painter paths. The XML pass takes the view box, carries
 * group opacity down on a stack and hands each path's data to the path parser, which pulls
 * commands and numbers from a cursor over the text. An element, transform or path command outside
 * the subset makes the whole symbol null, so an icon is never shown with pieces missing. Callers
 * test for null instead of receiving an error.
 */
#include "ui/design/SymbolPath.h"

#include <QFile>
#include <QStack>
#include <QXmlStreamReader>

namespace {

class PathDataReader
{
public:
    explicit PathDataReader(QStringView data) : m_data(data) {}

    void skipSeparators()
    {
        while (m_pos < m_data.size() && (m_data[m_pos].isSpace() || m_data[m_pos] == u','))
            ++m_pos;
    }
    bool atEnd()
    {
        skipSeparators();
        return m_pos >= m_data.size();
    }
    bool nextIsNumber()
    {
        skipSeparators();
        if (m_pos >= m_data.size())
            return false;
        const QChar c = m_data[m_pos];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    // Takes the next character without a bounds check: call it only after atEnd() returned false,
    // which has also skipped the separators.
    QChar command() { return m_data[m_pos++]; }

    // Numbers may follow each other without a separator: "1.5.5" and "1-2" are two.
    bool number(qreal& out)
    {
        if (!nextIsNumber())
            return false;
        const qsizetype start = m_pos;
        if (m_data[m_pos] == u'-' || m_data[m_pos] == u'+')
            ++m_pos;
        bool dot = false;
        bool digits = false;
        while (m_pos < m_data.size()) {
            const QChar c = m_data[m_pos];
            if (c.isDigit()) {
                digits = true;
            } else if (c == u'.' && !dot) {
                dot = true;
            } else if ((c == u'e' || c == u'E') && digits) {
                // The exponent's sign is consumed together with the letter, since a sign met later
                // in the loop ends the number: "1e-2" is one number, "1-2" two.
                ++m_pos;
                if (m_pos < m_data.size() && (m_data[m_pos] == u'-' || m_data[m_pos] == u'+'))
                    ++m_pos;
                continue;
            } else {
                break;
            }
            ++m_pos;
        }
        bool ok = false;
        out = m_data.mid(start, m_pos - start).toDouble(&ok);
        // At least one digit is required, so a lone "-" or "." fails.
        return ok && digits;
    }

private:
    QStringView m_data;
    qsizetype m_pos = 0;
};

// The product of both attributes, each counting as 1 when absent: 0.5 and 0.5 give 0.25.
qreal opacityOf(const QXmlStreamAttributes& attributes)
{
    qreal opacity = 1;
    for (const char* name : {"opacity", "fill-opacity"}) {
        const auto value = attributes.value(QLatin1String(name));
        if (!value.isEmpty())
            opacity *= value.toDouble();
    }
    return opacity;
}

} // namespace

// Appends to `path` as it reads, so after a false return the path holds whatever was parsed before
// the failure.
bool SymbolPath::parsePathData(QStringView data, QPainterPath& path)
{
    PathDataReader in(data);
    QPointF current;
    QPointF subpathStart;
    QPointF lastControl; // of the previous curve, for the smooth forms
    QChar previous;
    while (!in.atEnd()) {
        if (in.nextIsNumber())
            return false; // numbers before any command
        const QChar cmd = in.command();
        const bool relative = cmd.isLower();
        const QChar kind = cmd.toUpper();
        auto point = [&](QPointF& p) {
            qreal x = 0, y = 0;
            if (!in.number(x) || !in.number(y))
                return false;
            // `current` moves only once a segment is complete, so a relative curve's control
            // points and end are all measured from the segment's start.
            p = QPointF(x, y) + (relative ? current : QPointF());
            return true;
        };
        bool first = true;
        // One command letter may be followed by several sets of arguments: "L 1 2 3 4" draws two
        // lines. The letter's case holds for all of them.
        do {
            if (kind == u'Z') {
                path.closeSubpath();
                // A relative command after the close starts from the subpath's beginning. The
                // break also skips the repeat test, so a number right after "Z" is rejected by the
                // outer loop.
                current = subpathStart;
                break;
            }
            if (kind == u'M' || kind == u'L') {
                QPointF p;
                if (!point(p))
                    return false;
                // Only the first pair after "M" moves; further pairs draw lines, so "M 0 0 5 5" is
                // a move and a line.
                if (kind == u'M' && first) {
                    path.moveTo(p);
                    subpathStart = p;
                } else {
                    path.lineTo(p);
                }
                current = p;
            } else if (kind == u'H' || kind == u'V') {
                qreal v = 0;
                if (!in.number(v))
                    return false;
                QPointF p = current;
                if (kind == u'H')
                    p.setX(relative ? current.x() + v : v);
                else
                    p.setY(relative ? current.y() + v : v);
                path.lineTo(p);
                current = p;
            } else if (kind == u'C' || kind == u'S') {
                QPointF c1, c2, end;
                if (kind == u'C') {
                    if (!point(c1))
                        return false;
                } else {
                    const bool smooth = previous == u'C' || previous == u'S';
                    // Mirrors the previous control point through the current point: with current
                    // (10, 0) and control (8, 3) it is (12, -3). After anything but a cubic curve
                    // there is nothing to mirror, and the current point is used.
                    c1 = smooth ? 2 * current - lastControl : current;
                }
                if (!point(c2) || !point(end))
                    return false;
                path.cubicTo(c1, c2, end);
                lastControl = c2;
                current = end;
            } else if (kind == u'Q' || kind == u'T') {
                QPointF c, end;
                if (kind == u'Q') {
                    if (!point(c))
                        return false;
                } else {
                    const bool smooth = previous == u'Q' || previous == u'T';
                    c = smooth ? 2 * current - lastControl : current;
                }
                if (!point(end))
                    return false;
                path.quadTo(c, end);
                // Keeps the mirrored point too, so a run of "T" segments reflects each control
                // from the one before.
                lastControl = c;
                current = end;
            } else {
                return false;
            }
            // Updated within the loop so a repeated "S" or "T" set sees its own predecessor as a
            // curve.
            previous = kind;
            first = false;
        } while (in.nextIsNumber());
        previous = kind;
    }
    return true;
}

SymbolPath SymbolPath::fromSvg(const QByteArray& svg)
{
    SymbolPath symbol;
    QXmlStreamReader xml(svg);
    QStack<qreal> groupOpacity;
    groupOpacity.push(1);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"g") {
            // Pairs with the push at the group's start. The reader reports an unmatched end tag as
            // an error, not as an EndElement, so the base value 1 stays on the stack.
            groupOpacity.pop();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"svg") {
            const auto box = attributes.value(QLatin1String("viewBox")).split(u' ', Qt::SkipEmptyParts);
            if (box.size() == 4)
                symbol.viewBox = QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
            else
                symbol.viewBox = QRectF(0, 0, attributes.value(QLatin1String("width")).toDouble(),
                                        attributes.value(QLatin1String("height")).toDouble());
        } else if (xml.name() == u"g") {
            // Ignoring a transform would put the paths in the wrong place, so the icon is refused.
            if (attributes.hasAttribute(QLatin1String("transform")))
                return {};
            // Holds the product of all enclosing groups, so a path needs only the top value:
            // groups of 0.5 and 0.5 give 0.25.
            groupOpacity.push(groupOpacity.top() * opacityOf(attributes));
        } else if (xml.name() == u"path") {
            if (attributes.hasAttribute(QLatin1String("transform")))
                return {};
            Part part;
            part.path.setFillRule(attributes.value(QLatin1String("fill-rule")) == u"evenodd" ? Qt::OddEvenFill
                                                                                             : Qt::WindingFill);
            if (!parsePathData(attributes.value(QLatin1String("d")), part.path))
                return {};
            part.opacity = groupOpacity.top() * opacityOf(attributes);
            symbol.parts.append(part);
        } else {
            return {}; // shapes, masks, images, filters: not in the subset
        }
    }
    // The painter divides by the view box's longer side, so an empty box must not get through. A
    // document without paths comes out null as well, by having no parts.
    if (xml.hasError() || symbol.viewBox.isEmpty())
        return {};
    return symbol;
}

SymbolPath SymbolPath::fromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromSvg(file.readAll());
}
