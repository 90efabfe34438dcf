#pragma once

#include "ui/design/NinePatchItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// A shadow (black unless told) under a rounded shape the size of the item, `offsetY`
// below it. Its blur is a fall-off through a few widening rounded layers, each
// edge spread to the next so no stripes show (the scene graph has no blur of its
// own), drawn once into a small
// picture of a corner's worth on every side and stretched along the edges: a few
// textured pieces in the scene, whatever the layers, and a size change moves them
// without drawing again.
class SoftShadow : public NinePatchItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    // The darkness where every layer overlaps: each layer has strength / layers.
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY changed)
    // Its alpha is not used: `strength` sets it.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offsetY);
    qreal strength() const { return m_strength; }
    void setStrength(qreal strength);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // How far a point lies outside a rounded rectangle (inside: below 0).
    static qreal outside(const QRectF& shape, qreal radius, QPointF point);
    // The shadow's opacity that far outside its shape.
    static qreal opacityAt(qreal blur, qreal strength, qreal scale, qreal outside);
    // The shadow of a square shape one device pixel long between its corners.
    static NinePatchPicture picture(qreal radius, qreal blur, const QColor& color, qreal strength, qreal scale);

Q_SIGNALS:
    void changed();

protected:
    NinePatchPicture picture(qreal scale) const override;
    QRectF outer() const override;
    bool shows() const override { return m_strength > 0; }

private:
    void redraw();

    qreal m_radius = 0;
    qreal m_blur = 0;
    qreal m_offsetY = 0;
    qreal m_strength = 0;
    QColor m_color = Qt::black;
};
