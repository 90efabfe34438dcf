#pragma once

#include "ui/design/PictureItem.h"

#include <QColor>
#include <QVarLengthArray>
#include <QtQml/qqmlregistration.h>

#include <span>

// A shadow (black unless told) under a rounded shape the size of the item, `offsetY`
// below it. Its blur is a fall-off through a few widening rounded layers, each
// edge spread to the next so no stripes show (the scene graph has no blur of its
// own), drawn once into a small
// picture of a corner's worth on every side and stretched along the edges: a few
// textured pieces in the scene, whatever the layers, and a size change moves them
// without drawing again. A second, closer shadow of the same colour (`near...`) can
// lie in the same picture: one set of pieces for both, where two items would give the
// software renderer twice the nodes to walk and paint. So can a glow of another
// colour beneath them (`glow...`): a running card's accent glow.
class SoftShadow : public PictureItem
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
    // The closer shadow under the same shape: none while its strength is 0.
    Q_PROPERTY(qreal nearBlur READ nearBlur WRITE setNearBlur NOTIFY changed)
    Q_PROPERTY(qreal nearOffsetY READ nearOffsetY WRITE setNearOffsetY NOTIFY changed)
    Q_PROPERTY(qreal nearStrength READ nearStrength WRITE setNearStrength NOTIFY changed)
    // The least height at which the near shadow can lie in the picture (whatever its
    // strength): a lower shape shows its corners cut, where two shadows of their own
    // each show their own.
    // (Its own signal: a binding on it may set the near strength, which `changed` tells.)
    Q_PROPERTY(qreal jointHeight READ jointHeight NOTIFY jointHeightChanged)
    // The glow beneath both, in its own colour (its alpha is not used): none while
    // its strength is 0.
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY changed)
    Q_PROPERTY(qreal glowBlur READ glowBlur WRITE setGlowBlur NOTIFY changed)
    Q_PROPERTY(qreal glowOffsetY READ glowOffsetY WRITE setGlowOffsetY NOTIFY changed)
    Q_PROPERTY(qreal glowStrength READ glowStrength WRITE setGlowStrength NOTIFY changed)
public:
    // One shadow of the picture: its blur, how far below the shape it lies, its
    // strength, and its colour when not the picture's (drawn beneath those that are).
    struct Layer
    {
        qreal blur = 0;
        qreal offsetY = 0;
        qreal strength = 0;
        QColor color = {};
    };

    explicit SoftShadow(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blur() const { return m_main.blur; }
    void setBlur(qreal blur);
    qreal offsetY() const { return m_main.offsetY; }
    void setOffsetY(qreal offsetY);
    qreal strength() const { return m_main.strength; }
    void setStrength(qreal strength);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal nearBlur() const { return m_near.blur; }
    void setNearBlur(qreal blur);
    qreal nearOffsetY() const { return m_near.offsetY; }
    void setNearOffsetY(qreal offsetY);
    qreal nearStrength() const { return m_near.strength; }
    void setNearStrength(qreal strength);
    qreal jointHeight() const;
    QColor glowColor() const { return m_glow.color; }
    void setGlowColor(const QColor& color);
    qreal glowBlur() const { return m_glow.blur; }
    void setGlowBlur(qreal blur);
    qreal glowOffsetY() const { return m_glow.offsetY; }
    void setGlowOffsetY(qreal offsetY);
    qreal glowStrength() const { return m_glow.strength; }
    void setGlowStrength(qreal strength);

    // How far a point lies outside a rounded rectangle (inside: below 0).
    static qreal outside(const QRectF& shape, qreal radius, QPointF point);
    // The shadow's opacity that far outside its shape.
    static qreal opacityAt(qreal blur, qreal strength, qreal scale, qreal outside);
    // The shadow of a square shape one device pixel long between its corners.
    static NinePatchPicture picture(qreal radius, qreal blur, const QColor& color, qreal strength, qreal scale);
    // The shadows laid over each other, each `offsetY` below the shape, drawn
    // relative to the first one's place.
    static NinePatchPicture picture(qreal radius, std::span<const Layer> layers, const QColor& color, qreal scale);
    // How far the picture reaches past the shape, on every side, from the first
    // layer's place.
    static qreal reach(std::span<const Layer> layers);
    // How far in from the picture's outer edge every layer runs straight.
    static qreal corner(qreal radius, std::span<const Layer> layers);

Q_SIGNALS:
    void changed();
    void jointHeightChanged();

protected:
    PictureFrames frames(qreal scale) const override;
    QRectF outer() const override;
    bool shows() const override { return m_main.strength > 0 || m_near.strength > 0; }

private:
    void redraw();
    // and tells of a new joint height
    void redraw(qreal jointBefore);
    // The shown layers: the shadow, the near one and the glow when they have a strength.
    QVarLengthArray<Layer, 3> layers() const;
    // Those the joint height holds: the near one whatever its strength.
    QVarLengthArray<Layer, 3> jointLayers() const;
    // The glow as a layer: in its own colour, fully opaque.
    Layer glowLayer() const;

    qreal m_radius = 0;
    Layer m_main;
    Layer m_near;
    Layer m_glow{0, 0, 0, Qt::black};
    QColor m_color = Qt::black;
};
