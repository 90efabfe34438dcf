/*
 * Shows a named symbol as a tinted picture. Setting the name looks up the symbol's paths in a
 * process-wide cache, which goes through the symbol table and the SVG reader on a miss. Changing
 * the name or the colour then announces a new picture, and the frames built for it carry a drawing
 * function and a sharing key. The same static paint routine serves both that picture and direct
 * painting.
 */
#include "ui/design/SymbolIcon.h"

#include "ui/design/ImagePainter.h"
#include "ui/design/SharedPictures.h"
#include "ui/design/SymbolTable.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

SymbolIcon::SymbolIcon(QQuickItem* parent) : PictureItem(parent)
{
    setImplicitSize(16, 16);
    setSizedPicture(true);
}

void SymbolIcon::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Set before the signal, because `valid` is read from the symbol and is notified by
    // nameChanged.
    m_symbol = symbol(name);
    if (m_symbol.isNull() && !name.isEmpty())
        qWarning("no icon for the symbol \"%s\"", qPrintable(name));
    Q_EMIT nameChanged();
    pictureChanged();
}

void SymbolIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    pictureChanged();
}

SymbolPath SymbolIcon::symbol(const QString& name)
{
    static QHash<QString, SymbolPath> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const QString file = SymbolTable::fileFor(name);
    // A name without a usable file is cached as a null symbol, so it is not looked up again
    // either.
    return *cache.insert(name, file.isEmpty() ? SymbolPath() : SymbolPath::fromFile(file));
}

void SymbolIcon::paint(QPainter* painter) const
{
    paint(painter, m_symbol, m_color, size());
}

void SymbolIcon::paint(QPainter* painter, const SymbolPath& symbol, const QColor& color, QSizeF size)
{
    if (symbol.isNull() || size.isEmpty())
        return;
    // kept square and centred, as a glyph would be
    const qreal side = std::min(size.width(), size.height());
    // The view box's longer side fills the centred square: a 16 by 16 box in a 24 by 16 item gets
    // scale 1 and moves 4 to the right.
    const qreal scale = side / std::max(symbol.viewBox.width(), symbol.viewBox.height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((size.width() - side) / 2, (size.height() - side) / 2);
    painter->scale(scale, scale);
    painter->translate(-symbol.viewBox.topLeft());
    painter->setPen(Qt::NoPen);
    for (const SymbolPath::Part& part : symbol.parts) {
        QColor fill = color;
        // Multiplies with the colour's own alpha: half-opaque colour and part give a quarter.
        fill.setAlphaF(fill.alphaF() * part.opacity);
        painter->setBrush(fill);
        // Drawn from a copy: the raster engine keeps its own form of a path it fills
        // with the path, and the symbol's paths are kept for the whole run.
        QPainterPath path;
        path.setFillRule(part.path.fillRule());
        path.addPath(part.path);
        painter->drawPath(path);
    }
}

PictureFrames SymbolIcon::frames(qreal scale) const
{
    // Captures copies instead of the item, so the drawing does not depend on the item's later
    // state.
    PictureFrames frames = PictureFrames::still([symbol = m_symbol, color = m_color, size = size(), scale] {
        // Rounded up so a fractional size is not cut off: 16 points at scale 1.3 are 20.8 pixels,
        // so 21.
        QImage image(QSize(std::ceil(size.width() * scale), std::ceil(size.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        ImagePainter painter(&image);
        painter.scale(scale, scale);
        paint(&painter, symbol, color, size);
        return NinePatchPicture::whole(image);
    });
    using SharedPictures::keyOf;
    // The key must name everything the drawing depends on, or icons that differ would share one
    // picture.
    frames.sharedAs = QStringLiteral("icon %1 %2 %3x%4 %5")
                          .arg(m_name, m_color.name(QColor::HexArgb), keyOf(width()), keyOf(height()), keyOf(scale));
    return frames;
}

QImage SymbolIcon::picture(qreal scale) const
{
    if (m_symbol.isNull() || QSize(std::ceil(width() * scale), std::ceil(height() * scale)).isEmpty())
        return {};
    return frames(scale).drawn(0).image;
}

NinePatchLayout SymbolIcon::layout() const
{
    NinePatchLayout layout;
    layout.smooth = true;
    return layout;
}
