#include "ui/design/SymbolIcon.h"

#include "ui/design/SymbolTable.h"

#include <QHash>
#include <QPainter>

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(16, 16);
    setAntialiasing(true);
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
    update();
}

void SymbolIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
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

void SymbolIcon::paint(QPainter* painter)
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
        painter->drawPath(part.path);
    }
}
