#pragma once

#include "ui/design/PictureItem.h"

#include <QColor>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <array>

// The voice widget's wavy line: 61 points across the item, rippling while a command
// is heard (up to about 13.6 points of swing) and lying almost flat once it is done
// (`calm`). Its node draws the line for the wall clock's time as each frame is made,
// whenever that time moves on to the pacer's next tick, so the pacer's ticks only ask
// for frames and frames the window makes for other reasons show the same picture;
// without a running pacer it stays still.
class GoldenThread : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool calm READ calm WRITE setCalm NOTIFY changed)
    Q_PROPERTY(Pacer* pacer READ pacer WRITE setPacer NOTIFY changed)
    // How often the line is drawn anew (its pacer's rate).
    Q_PROPERTY(int fps READ fps NOTIFY changed)
public:
    static constexpr int pointCount = 61;
    // Redraws a second at most.
    static constexpr int calmFps = 4;
    static constexpr int livelyFps = 24;
    using Points = std::array<QPointF, pointCount>;

    explicit GoldenThread(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool calm() const { return m_calm; }
    int fps() const { return m_calm ? calmFps : livelyFps; }
    void setCalm(bool calm);
    Pacer* pacer() const { return PictureItem::pacer(); }
    void setPacer(Pacer* pacer) { PictureItem::setPacer(pacer); }

    // Seconds since 2001-01-01 UTC, where the line's time starts.
    static double secondsAt(qint64 msecsSinceEpoch);

Q_SIGNALS:
    void changed();

protected:
    PictureFrames frames(qreal scale) const override;
    QRectF outer() const override;
    NinePatchLayout layout() const override;
    void pacerChanged() override { Q_EMIT changed(); }

private:
    QColor m_color = Qt::black;
    bool m_calm = false;
};

// The line in a box of `width` × `height` at `seconds` since 2001-01-01 UTC.
GoldenThread::Points goldenThreadPoints(qreal width, qreal height, double seconds, bool calm);
