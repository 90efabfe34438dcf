#pragma once

#include "ui/design/PictureItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// A soft round glow: a radial gradient from `color` (and `middleColor` halfway)
// to transparent at the item's edge, drawn at 16 bits a channel and dithered
// down, so a faint one shows no rings. Drawn once into a picture shown over the
// item, so moving, scaling or fading it costs the scene graph a transform, never a
// repaint. It stands in for a large blur, which the scene graph lacks. A gradient
// this smooth looks the same drawn small and scaled up, so the picture is at most
// `maxTextureSide` on a side, however large the item (a window-sized glow would
// otherwise hold tens of megabytes).
class SoftGlow : public PictureItem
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

    QColor color() const { return m_look.color; }
    void setColor(const QColor& color);
    QColor middleColor() const { return m_look.middle; }
    void setMiddleColor(const QColor& color);
    qreal core() const { return m_look.core; }
    void setCore(qreal core);

    // A picture of 16 bits a channel brought down to 8 with an ordered dither.
    static QImage dithered(const QImage& deep);
    // The picture of a glow over `size` device pixels: at most `maxTextureSide` on a side.
    static QSize pictureSize(QSizeF size);

Q_SIGNALS:
    void changed();

protected:
    PictureFrames frames(qreal scale) const override;
    NinePatchLayout layout() const override;

private:
    struct Look
    {
        QColor color = Qt::white;
        QColor middle;
        qreal core = 0;

        void paint(QPainter* painter, const QRectF& area) const;
    };

    template <typename T> void set(T& field, const T& value);

    Look m_look;
};
