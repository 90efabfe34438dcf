#pragma once

#include "ui/design/PendroColors.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// How a card's surface draws what the card is: at rest, running (`running` 0 → 1
// as it comes on), under the pointer (`hovered` 0 → 1), with a task card's sheen.
// Each layer is made or shown only while it would show (the software renderer
// walks every node of the scene each frame, shown or not), and layers that lie
// together go into one picture where that costs less to repaint: the near shadow in
// the far one's picture where the card is tall enough for the joint picture's
// corners, and on the running card at rest its glow in the shadows' picture and
// its sheen and outline in its accent's, so that the ring's breath repaints one
// shadow and one picture rather than their layers. `CardSurface` lays its layers
// by what this says; a page only says what the card is.
class CardLook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // What the card is, in which colours.
    Q_PROPERTY(PendroColors colors READ colors WRITE setColors NOTIFY inputChanged)
    Q_PROPERTY(QColor stroke READ stroke WRITE setStroke NOTIFY inputChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY inputChanged)
    Q_PROPERTY(qreal running READ running WRITE setRunning NOTIFY inputChanged)
    Q_PROPERTY(qreal hovered READ hovered WRITE setHovered NOTIFY inputChanged)
    Q_PROPERTY(bool sheen READ sheen WRITE setSheen NOTIFY inputChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY inputChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY inputChanged)
    // Where its content lies, in the card's units.
    Q_PROPERTY(QRectF contentRect READ contentRect WRITE setContentRect NOTIFY inputChanged)

    // The shadows under the card: the far one, the near one in its picture (0: not
    // there) or on its own (`nearApart`), and the running card's glow beneath them.
    Q_PROPERTY(qreal farBlur READ farBlur NOTIFY changed)
    Q_PROPERTY(qreal farStrength READ farStrength NOTIFY changed)
    Q_PROPERTY(qreal nearStrength READ nearStrength NOTIFY changed)
    Q_PROPERTY(bool nearApart READ nearApart NOTIFY changed)
    Q_PROPERTY(qreal nearApartStrength READ nearApartStrength NOTIFY changed)
    Q_PROPERTY(qreal glowInShadow READ glowInShadow NOTIFY changed)
    // The glow's blur and how far below the card it lies, in the picture and apart alike.
    Q_PROPERTY(qreal glowBlur READ glowBlur CONSTANT)
    Q_PROPERTY(qreal glowOffsetY READ glowOffsetY CONSTANT)
    // The running card's glow on its own, while it comes and goes.
    Q_PROPERTY(bool glowApart READ glowApart NOTIFY changed)
    Q_PROPERTY(qreal glowStrength READ glowStrength NOTIFY changed)
    // The lift under the pointer.
    Q_PROPERTY(bool lifted READ lifted NOTIFY changed)
    Q_PROPERTY(qreal liftStrength READ liftStrength NOTIFY changed)
    // The sheen on its own, and its colour at the top edge.
    Q_PROPERTY(bool sheenApart READ sheenApart NOTIFY changed)
    Q_PROPERTY(QColor sheenTop READ sheenTop NOTIFY changed)
    // The running card's accent, and what lies in its picture.
    Q_PROPERTY(bool accentShown READ accentShown NOTIFY changed)
    Q_PROPERTY(QColor accentFrom READ accentFrom NOTIFY changed)
    Q_PROPERTY(QColor accentTo READ accentTo NOTIFY changed)
    Q_PROPERTY(QColor accentSheen READ accentSheen NOTIFY changed)
    Q_PROPERTY(QColor accentBorder READ accentBorder NOTIFY changed)
    // The tint under the pointer.
    Q_PROPERTY(bool tinted READ tinted NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    // Something lies on the paper (the sheen, the accent or the tint): kept within
    // the card's rectangle, which a picture's last row or column of whole pixels may
    // pass on a card of fractional size.
    Q_PROPERTY(bool paperLayered READ paperLayered NOTIFY changed)
    // The outline on its own (transparent: none).
    Q_PROPERTY(QColor strokeApart READ strokeApart NOTIFY changed)
    // Content reaches into a rounded corner (or past the edge): clipped to the
    // card's rectangle, its corners outside the arc painted over in the canvas colour.
    Q_PROPERTY(bool contentInCorners READ contentInCorners NOTIFY changed)
public:
    explicit CardLook(QObject* parent = nullptr);

    PendroColors colors() const { return m_colors; }
    void setColors(const PendroColors& colors);
    QColor stroke() const { return m_in.stroke; }
    void setStroke(const QColor& stroke);
    qreal radius() const { return m_in.radius; }
    void setRadius(qreal radius);
    qreal running() const { return m_in.running; }
    void setRunning(qreal running);
    qreal hovered() const { return m_in.hovered; }
    void setHovered(qreal hovered);
    bool sheen() const { return m_in.sheen; }
    void setSheen(bool sheen);
    qreal width() const { return m_in.width; }
    void setWidth(qreal width);
    qreal height() const { return m_in.height; }
    void setHeight(qreal height);
    QRectF contentRect() const { return m_in.contentRect; }
    void setContentRect(const QRectF& rect);

    qreal farBlur() const { return m_out.farBlur; }
    qreal farStrength() const { return m_out.farStrength; }
    qreal nearStrength() const { return m_out.nearStrength; }
    bool nearApart() const { return m_out.nearApart; }
    qreal nearApartStrength() const { return m_out.nearApartStrength; }
    qreal glowInShadow() const { return m_out.glowInShadow; }
    bool glowApart() const { return m_out.glowApart; }
    qreal glowStrength() const { return m_out.glowStrength; }
    bool lifted() const { return m_out.lifted; }
    qreal liftStrength() const { return m_out.liftStrength; }
    bool sheenApart() const { return m_out.sheenApart; }
    QColor sheenTop() const { return m_out.sheenTop; }
    bool accentShown() const { return m_out.accentShown; }
    QColor accentFrom() const { return m_out.accentFrom; }
    QColor accentTo() const { return m_out.accentTo; }
    QColor accentSheen() const { return m_out.accentSheen; }
    QColor accentBorder() const { return m_out.accentBorder; }
    bool tinted() const { return m_out.tinted; }
    QColor tint() const { return m_out.tint; }
    bool paperLayered() const { return m_out.sheenApart || m_out.accentShown || m_out.tinted; }
    QColor strokeApart() const { return m_out.strokeApart; }
    bool contentInCorners() const { return m_out.contentInCorners; }

    static constexpr qreal glowBlur() { return 24; }
    static constexpr qreal glowOffsetY() { return 8; }

Q_SIGNALS:
    void inputChanged();
    void changed();

private:
    struct Input
    {
        QColor stroke = Qt::transparent;
        qreal radius = 14;
        qreal running = 0;
        qreal hovered = 0;
        bool sheen = false;
        qreal width = 0;
        qreal height = 0;
        QRectF contentRect;
    };
    struct Output
    {
        qreal farBlur = 0;
        qreal farStrength = 0;
        qreal nearStrength = 0;
        bool nearApart = false;
        qreal nearApartStrength = 0;
        qreal glowInShadow = 0;
        bool glowApart = false;
        qreal glowStrength = 0;
        bool lifted = false;
        qreal liftStrength = 0;
        bool sheenApart = false;
        QColor sheenTop;
        bool accentShown = false;
        QColor accentFrom;
        QColor accentTo;
        QColor accentSheen;
        QColor accentBorder;
        bool tinted = false;
        QColor tint;
        QColor strokeApart;
        bool contentInCorners = false;
        bool operator==(const Output&) const = default;
    };

    template<typename T>
    void set(T& field, const T& value);
    void update();
    Output worked() const;

    PendroColors m_colors = PendroColors::light();
    Input m_in;
    Output m_out;
};
