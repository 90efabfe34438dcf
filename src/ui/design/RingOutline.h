#pragma once

#include "ui/design/NinePatchItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// The running ring's drawing around a rounded shape the size of the item: its
// line (2 wide, inside the edge) or its glow (four outlines 3 wide, from 2 to 11
// outside, each fainter). Drawn once into a small picture and shown as eight
// pieces along the edges, nothing inside: a breath (a change of opacity) repaints
// that band only, and the shape's size never draws it again.
class RingOutline : public NinePatchItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY changed)
public:
    explicit RingOutline(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool glow() const { return m_glow; }
    void setGlow(bool glow);

    // How far the drawing reaches outside the shape.
    static qreal reach(bool glow);
    // The drawing around a square shape one device pixel long between its corners.
    static NinePatchPicture picture(qreal radius, const QColor& color, bool glow, qreal scale);

Q_SIGNALS:
    void changed();

protected:
    NinePatchPicture picture(qreal scale) const override;
    QRectF outer() const override;

private:
    void redraw();

    qreal m_radius = 0;
    QColor m_color = Qt::black;
    bool m_glow = false;
};
