#pragma once

#include "ui/design/PictureItem.h"

#include <QColor>
#include <QVarLengthArray>
#include <QtQml/qqmlregistration.h>

#include <span>

class SoftShadow;

// One shadow of a `SoftShadow`'s picture: its blur, how far below the shape it lies,
// its strength (the darkness where every layer of its blur overlaps: each layer has
// strength / layers), and its colour when not the picture's (drawn beneath those
// that are).
struct SoftShadowLayer
{
    qreal blur = 0;
    qreal offsetY = 0;
    qreal strength = 0;
    QColor color = {};
};

// A shadow's properties as a group (`far { blur: 6; offsetY: 4 }`): none is drawn
// while its strength is 0.
class ShadowLayer : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY changed)
public:
    using QObject::QObject;

    qreal blur() const { return m_layer.blur; }
    void setBlur(qreal blur);
    qreal offsetY() const { return m_layer.offsetY; }
    void setOffsetY(qreal offsetY);
    qreal strength() const { return m_layer.strength; }
    void setStrength(qreal strength);
    const SoftShadowLayer& values() const { return m_layer; }

Q_SIGNALS:
    void changed();

protected:
    template <typename T> void set(T& field, const T& value);

    SoftShadowLayer m_layer;
};

// A glow's group: a shadow in a colour of its own (its alpha is not used).
class GlowLayer : public ShadowLayer
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit GlowLayer(QObject* parent = nullptr);

    QColor color() const { return m_layer.color; }
    void setColor(const QColor& color);
};

// A shadow (black unless told) under a rounded shape the size of the item, `far`
// below it. Its blur is a fall-off through a few widening rounded layers, each
// edge spread to the next so no stripes show (the scene graph has no blur of its
// own), drawn once into a small picture of a corner's worth on every side and
// stretched along the edges: a few textured pieces in the scene, whatever the
// layers, and a size change moves them without drawing again. A second, closer
// shadow of the same colour (`near`) can lie in the same picture: one set of pieces
// for both, where two items would give the software renderer twice the nodes to
// walk and paint. So can a glow of another colour beneath them (`glow`): a running
// card's accent glow.
class SoftShadow : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    // Its alpha is not used: the strengths set it.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // The shadow.
    Q_PROPERTY(ShadowLayer* far READ far CONSTANT)
    // The closer shadow under the same shape.
    Q_PROPERTY(ShadowLayer* near READ near CONSTANT)
    // The glow beneath both.
    Q_PROPERTY(GlowLayer* glow READ glow CONSTANT)
    // The least height at which the near shadow can lie in the picture (whatever its
    // strength): a lower shape shows its corners cut, where two shadows of their own
    // each show their own.
    // (Its own signal: a binding on it may set the near strength, which `changed` tells.)
    Q_PROPERTY(qreal jointHeight READ jointHeight NOTIFY jointHeightChanged)
public:
    using Layer = SoftShadowLayer;

    explicit SoftShadow(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    ShadowLayer* far() { return &m_far; }
    ShadowLayer* near() { return &m_near; }
    GlowLayer* glow() { return &m_glow; }
    qreal jointHeight() const;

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
    // The least height of a shape whose picture of these layers shows its corners whole.
    static qreal jointHeight(qreal radius, std::span<const Layer> layers);

Q_SIGNALS:
    void changed();
    void jointHeightChanged();

protected:
    PictureFrames frames(qreal scale) const override;
    QRectF outer() const override;
    bool shows() const override { return m_far.strength() > 0 || m_near.strength() > 0; }

private:
    // Draws again where the picture changed (the far shadow alone moved: only its
    // pieces move), and tells of a new joint height.
    void lookChanged();
    // What the picture shows: its layers placed from the far one's.
    QString look() const;
    // The shown layers: the shadow, the near one and the glow when they have a strength.
    QVarLengthArray<Layer, 3> layers() const;
    // Those the joint height holds: the near one whatever its strength.
    QVarLengthArray<Layer, 3> jointLayers() const;
    // The glow as a layer: in its own colour, fully opaque.
    Layer glowLayer() const;

    qreal m_radius = 0;
    QColor m_color = Qt::black;
    ShadowLayer m_far;
    ShadowLayer m_near;
    GlowLayer m_glow;
    qreal m_joint = 0;
    QString m_look;
};
