#pragma once

#include "ui/design/PictureItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include <utility>

// The running ring's drawing around a rounded shape the size of the item: its
// line (2 wide, inside the edge) or its glow (from under the line out to 12
// outside, fading as a blur does, without steps). Drawn once into a small picture and shown as eight
// pieces along the edges, nothing inside: a breath (a change of opacity) repaints
// that band only, and the shape's size never draws it again. A glow can hold the
// line too (`line`), breathing with opacities of its own: the two are laid together
// as each frame is drawn and shown through one set of pieces.
class RingOutline : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY changed)
    // Breathing: the opacity is `restOpacity`, and goes towards `litOpacity` as
    // `breath` runs 0 → 1. The node follows the pacer while drawing: a breath
    // touches neither this item nor any binding.
    Q_PROPERTY(Pacer* breath READ breath WRITE setBreath NOTIFY changed)
    Q_PROPERTY(qreal restOpacity READ restOpacity WRITE setRestOpacity NOTIFY changed)
    Q_PROPERTY(qreal litOpacity READ litOpacity WRITE setLitOpacity NOTIFY changed)
    // The opacity drawn now (read when asked; changes of state notify).
    Q_PROPERTY(qreal shownOpacity READ shownOpacity NOTIFY changed)
    // A glow's line, over it, and its opacities.
    Q_PROPERTY(bool line READ line WRITE setLine NOTIFY changed)
    Q_PROPERTY(qreal lineRestOpacity READ lineRestOpacity WRITE setLineRestOpacity NOTIFY changed)
    Q_PROPERTY(qreal lineLitOpacity READ lineLitOpacity WRITE setLineLitOpacity NOTIFY changed)
    Q_PROPERTY(qreal lineShownOpacity READ lineShownOpacity NOTIFY changed)
public:
    explicit RingOutline(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool glow() const { return m_glow; }
    void setGlow(bool glow);
    Pacer* breath() const { return pacer(); }
    void setBreath(Pacer* breath) { setPacer(breath); }
    qreal restOpacity() const { return m_restOpacity; }
    void setRestOpacity(qreal opacity);
    qreal litOpacity() const { return m_litOpacity; }
    void setLitOpacity(qreal opacity);
    qreal shownOpacity() const;
    bool line() const { return m_line; }
    void setLine(bool line);
    qreal lineRestOpacity() const { return m_lineRestOpacity; }
    void setLineRestOpacity(qreal opacity);
    qreal lineLitOpacity() const { return m_lineLitOpacity; }
    void setLineLitOpacity(qreal opacity);
    qreal lineShownOpacity() const;

    // How far the drawing reaches outside the shape.
    static qreal reach(bool glow);
    // The drawing around a square shape one device pixel long between its corners.
    static NinePatchPicture picture(qreal radius, const QColor& color, bool glow, qreal scale);
    // The glow and the line, each in a picture of the glow's size.
    static std::pair<NinePatchPicture, NinePatchPicture> glowAndLine(qreal radius, const QColor& color, qreal scale);
    // rest, or while `breath` runs rest + (lit - rest) * its value
    static qreal breathOpacity(const PacerState& breath, qreal rest, qreal lit);
    // `over` at `overOpacity` laid on `under` at `underOpacity`, as painting them in
    // turn would (premultiplied pictures of one size).
    static QImage laid(const QImage& under, qreal underOpacity, const QImage& over, qreal overOpacity);

Q_SIGNALS:
    void changed();

protected:
    PictureFrames frames(qreal scale) const override;
    QRectF outer() const override;
    void pacerChanged() override { Q_EMIT changed(); }

private:
    void redraw();
    // An opacity changed: with the line, the pictures laid at each step did.
    void opacityChanged();
    bool showsLine() const { return m_glow && m_line; }

    qreal m_radius = 0;
    QColor m_color = Qt::black;
    bool m_glow = false;
    qreal m_restOpacity = 1;
    qreal m_litOpacity = 1;
    bool m_line = false;
    qreal m_lineRestOpacity = 1;
    qreal m_lineLitOpacity = 1;
};
