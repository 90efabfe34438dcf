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

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setImplicitSize(16, 16);
}

void SymbolIcon::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    m_symbol = symbol(name);
    if (m_symbol.isNull() && !name.isEmpty())
        qWarning("no icon for the symbol \"%s\"", qPrintable(name));
    Q_EMIT nameChanged();
    repaint();
}

void SymbolIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    repaint();
}

SymbolPath SymbolIcon::symbol(const QString& name)
{
    static QHash<QString, SymbolPath> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const QString file = SymbolTable::fileFor(name);
    return *cache.insert(name, file.isEmpty() ? SymbolPath() : SymbolPath::fromFile(file));
}

void SymbolIcon::paint(QPainter* painter) const
{
    if (m_symbol.isNull() || width() <= 0 || height() <= 0)
        return;
    // kept square and centred, as a glyph would be
    const qreal side = std::min(width(), height());
    const qreal scale = side / std::max(m_symbol.viewBox.width(), m_symbol.viewBox.height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(scale, scale);
    painter->translate(-m_symbol.viewBox.topLeft());
    painter->setPen(Qt::NoPen);
    for (const SymbolPath::Part& part : m_symbol.parts) {
        QColor fill = m_color;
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

QImage SymbolIcon::picture(qreal scale) const
{
    const QSize pixels(std::ceil(width() * scale), std::ceil(height() * scale));
    if (m_symbol.isNull() || pixels.isEmpty())
        return {};
    using SharedPictures::keyOf;
    const QString key = QStringLiteral("icon %1 %2 %3x%4 %5").arg(m_name, m_color.name(QColor::HexArgb),
                                                               keyOf(width()), keyOf(height()), keyOf(scale));
    return SharedPictures::picture(key, [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        ImagePainter painter(&image);
        painter.scale(scale, scale);
        paint(&painter);
        return image;
    });
}

void SymbolIcon::repaint()
{
    m_pictureChanged = true;
    update();
}

void SymbolIcon::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

QSGNode* SymbolIcon::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
    if (node && !m_pictureChanged && node->texture()->textureSize() == QSize(std::ceil(width() * scale), std::ceil(height() * scale)))
        return node;
    m_pictureChanged = false;
    // A new node for a new picture: the node owns its texture and deletes it with itself.
    delete node;
    const QImage image = window() ? picture(scale) : QImage();
    if (image.isNull())
        return nullptr;
    node = window()->createImageNode();
    node->setTexture(window()->createTextureFromImage(image));
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setRect(QRectF(QPointF(0, 0), QSizeF(image.size()) / scale));
    return node;
}
