#pragma once

#include "ui/design/PictureItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// The pulse dot's halo: a disc the item's size that grows to 2.6 times it and
// fades out (0.8 → 0) as `pulse` runs 0 → 1, eased out. Its node follows the pacer
// while drawing, so a pulse touches neither this item nor any binding; at rest it
// is the disc at 0.8. Each step of the pulse is a picture of its own, the disc grown
// and faded (`SteppedTextures`): a pulsing frame only moves one image node and points
// it at another picture. Scaling and fading it through a transform and an opacity
// above it had the software renderer walk and work out that part of the scene again
// every frame.
class PulseHalo : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(Pacer* pulse READ pulse WRITE setPulse NOTIFY changed)
    // What is drawn now (read when asked; changes of state notify).
    Q_PROPERTY(qreal shownScale READ shownScale NOTIFY changed)
    Q_PROPERTY(qreal shownOpacity READ shownOpacity NOTIFY changed)
public:
    static constexpr qreal largest = 2.6;
    static constexpr qreal restOpacity = 0.8;

    explicit PulseHalo(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    Pacer* pulse() const { return pacer(); }
    void setPulse(Pacer* pulse) { setPacer(pulse); }
    qreal shownScale() const;
    qreal shownOpacity() const;

    // How far grown (0 → 1) at a pulse value; nothing while the pulse rests.
    static qreal grown(const PacerState& pulse);
    // The disc at its size and fade `grown` of the way, centred in whole pixels.
    static QImage disc(const QColor& color, QSizeF size, qreal grown, qreal scale);

Q_SIGNALS:
    void changed();

protected:
    PictureFrames frames(qreal scale) const override;
    NinePatchLayout layout() const override;
    void pacerChanged() override { Q_EMIT changed(); }

private:
    QColor m_color = Qt::black;
};
