#pragma once

#include "ui/design/PacerLink.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The pulse dot's halo: a disc the item's size that grows to 2.6 times it and
// fades out (0.8 → 0) as `pulse` runs 0 → 1, eased out. Its node follows the pacer
// while drawing, so a pulse touches neither this item nor any binding; at rest it
// is the disc at 0.8.
class PulseHalo : public QQuickItem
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
    Pacer* pulse() const { return m_pulse.pacer(); }
    void setPulse(Pacer* pulse);
    qreal shownScale() const;
    qreal shownOpacity() const;

    // How far grown (0 → 1) at a pulse value; nothing while the pulse rests.
    static qreal grown(const PacerState& pulse);

Q_SIGNALS:
    void changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QColor m_color = Qt::black;
    PacerLink m_pulse;
};
