#pragma once

#include "ui/design/PictureItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

class QPainter;

// A rounded rectangle filled from `from` at its top-left corner to `to` at its
// bottom-right one. The gradient runs across the item's own square, stretched
// with it: the other two corners sit halfway whatever the shape, so a wide card
// still shows a diagonal, not a nearly vertical fade. Drawn once into a picture
// that the scene graph keeps as its only copy (a painted item holds a second
// one under the software renderer), again only when the colours or size change
// or it is shown again: while hidden it holds no picture. The layers that lie with
// it on a surface can go into the same picture: a sheen beneath it (`sheen` at the
// top edge, clear from the middle down) and an outline above it (`border`), so
// that a repaint of a band across the surface paints one picture, not three.
class DiagonalGradient : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor from READ from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    // Transparent: none.
    Q_PROPERTY(QColor sheen READ sheen WRITE setSheen NOTIFY changed)
    Q_PROPERTY(QColor border READ border WRITE setBorder NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
public:
    // What it draws: the sheen, the fill and the outline over `area`.
    struct Look
    {
        QColor from = Qt::transparent;
        QColor to = Qt::transparent;
        qreal radius = 0;
        QColor sheen = Qt::transparent;
        QColor border = Qt::transparent;
        qreal borderWidth = 1;

        void paint(QPainter* painter, const QRectF& area) const;
        bool operator==(const Look&) const = default;
    };

    explicit DiagonalGradient(QQuickItem* parent = nullptr);

    // The picture is shown in bands of at most this many device rows. The software
    // renderer draws a picture once through all of the dirty region over it, and the
    // raster painter hands a draw of 96 or more spans (a row's run inside the clip)
    // to the thread pool and waits: under the running ring (its two sides and the dot,
    // a few spans a row) a band this low is drawn on the spot, where one picture of
    // the card's height cost a few hand-offs every frame.
    static constexpr int pieceRows = 16;

    QColor from() const { return m_look.from; }
    void setFrom(const QColor& color);
    QColor to() const { return m_look.to; }
    void setTo(const QColor& color);
    qreal radius() const { return m_look.radius; }
    void setRadius(qreal radius);
    QColor sheen() const { return m_look.sheen; }
    void setSheen(const QColor& color);
    QColor border() const { return m_look.border; }
    void setBorder(const QColor& color);
    qreal borderWidth() const { return m_look.borderWidth; }
    void setBorderWidth(qreal width);

    // The fill over the item's own rectangle.
    void paint(QPainter* painter) const;

Q_SIGNALS:
    void changed();

protected:
    PictureFrames frames(qreal scale) const override;
    NinePatchLayout layout() const override;

private:
    template <typename T> void set(T& field, const T& value);

    Look m_look;
};
