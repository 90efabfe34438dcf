#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A soft round glow: a radial gradient from `color` (and `outerColor` halfway)
// to transparent at the item's edge, drawn at 16 bits a channel and dithered
// down, so a faint one shows no rings. Painted once into a texture, so moving,
// scaling or fading it costs the scene graph a transform, never a repaint. It
// stands in for a large blur, which the scene graph lacks. A gradient this smooth
// looks the same drawn small and scaled up, so the texture is at most
// `maxTextureSide` on a side, however large the item (a window-sized glow would
// otherwise hold tens of megabytes).
class SoftGlow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // The colour at the middle stop; transparent for a plain blurred disc.
    Q_PROPERTY(QColor middleColor READ middleColor WRITE setMiddleColor NOTIFY changed)
    // Where, from the centre (0) to the edge (1), the colour starts to fade.
    Q_PROPERTY(qreal core READ core WRITE setCore NOTIFY changed)
public:
    explicit SoftGlow(QQuickItem* parent = nullptr);

    static constexpr int maxTextureSide = 256;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor middleColor() const { return m_middle; }
    void setMiddleColor(const QColor& color);
    qreal core() const { return m_core; }
    void setCore(qreal core);

    void paint(QPainter* painter) override;
    // A picture of 16 bits a channel brought down to 8 with an ordered dither.
    static QImage dithered(const QImage& deep);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

Q_SIGNALS:
    void changed();

private:
    void paintGlow(QPainter* painter, const QRectF& area) const;

    QColor m_color = Qt::white;
    QColor m_middle;
    qreal m_core = 0;
};
