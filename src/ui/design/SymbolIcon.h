#pragma once

#include "ui/design/PictureItem.h"
#include "ui/design/SymbolPath.h"

#include <QColor>
#include <QImage>
#include <QtQml/qqmlregistration.h>

// An icon by its symbol name, filled with one colour (a theme colour as a rule).
// 16 by 16 unless sized otherwise. Shown as a picture that icons of the same
// symbol, colour and size share: a list repeats a few icons many times.
class SymbolIcon : public PictureItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Icon)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // False for a name the symbol table lacks; nothing is drawn then.
    Q_PROPERTY(bool valid READ valid NOTIFY nameChanged)
public:
    explicit SymbolIcon(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool valid() const { return !m_symbol.isNull(); }

    // Read once per symbol for the life of the process.
    static SymbolPath symbol(const QString& name);

    // Draws the icon over the item's size.
    void paint(QPainter* painter) const;
    // The picture shown at `scale` device pixels to a point; null when there is none.
    QImage picture(qreal scale) const;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();

protected:
    PictureFrames frames(qreal scale) const override;
    bool shows() const override { return valid(); }
    NinePatchLayout layout() const override;

private:
    static void paint(QPainter* painter, const SymbolPath& symbol, const QColor& color, QSizeF size);

    QString m_name;
    QColor m_color = Qt::black;
    SymbolPath m_symbol;
};
