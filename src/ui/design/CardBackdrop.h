#pragma once

#include "ui/design/DiagonalGradient.h"
#include "ui/design/PendroColors.h"
#include "ui/design/PictureItem.h"
#include "ui/design/SoftShadow.h"

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Theme;

// What lies beneath a card's content, drawn as one item: its shadows, its paper
// with a task card's sheen, its outline, the running card's accent and glow, and
// the lift and tint under the pointer. Each is a piece (`pieceNames`) made only
// while it would show (the software renderer walks every node of the scene each
// frame, shown or not), and what lies together at rest is one picture drawn once:
// the paper, sheen, accent and outline in one, the shadows and the settled glow in
// another. While the card comes on (`running` 0 → 1) or the pointer comes and goes
// (`hovered` 0 → 1), what changes lies apart, so that a frame of the change only
// fades a piece rather than drawing one again. Its colours are those of the theme
// where it lies (the light set where there is none), and follow it.
class CardBackdrop : public PictureItem
{
    Q_OBJECT
    QML_ELEMENT
    // Transparent: no outline.
    Q_PROPERTY(QColor stroke READ stroke WRITE setStroke NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    // 0 at rest, 1 for the running card.
    Q_PROPERTY(qreal running READ running WRITE setRunning NOTIFY changed)
    // 0 at rest, 1 under the pointer.
    Q_PROPERTY(qreal hovered READ hovered WRITE setHovered NOTIFY changed)
    // White fading out from the top edge to the middle.
    Q_PROPERTY(bool sheen READ sheen WRITE setSheen NOTIFY changed)
    // Laid over the paper (a wash of `Looks`); transparent: the plain paper.
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY changed)
    // Where the card's content lies, in its units.
    Q_PROPERTY(QRectF contentRect READ contentRect WRITE setContentRect NOTIFY changed)
    // The content reaches into a rounded corner (or past the edge): the card clips
    // it to its rectangle and paints the corners outside the arc over.
    Q_PROPERTY(bool contentInCorners READ contentInCorners NOTIFY changed)
    // The outline's colour now, as the pointer and the running state move it.
    Q_PROPERTY(QColor shownStroke READ shownStroke NOTIFY changed)
    // The pieces made now, beneath first.
    Q_PROPERTY(QStringList pieceNames READ pieceNames NOTIFY changed)
public:
    explicit CardBackdrop(QQuickItem* parent = nullptr);

    QColor stroke() const { return m_state.stroke; }
    void setStroke(const QColor& stroke);
    qreal radius() const { return m_state.radius; }
    void setRadius(qreal radius);
    qreal lineWidth() const { return m_state.lineWidth; }
    void setLineWidth(qreal width);
    qreal running() const { return m_state.running; }
    void setRunning(qreal running);
    qreal hovered() const { return m_state.hovered; }
    void setHovered(qreal hovered);
    bool sheen() const { return m_state.sheen; }
    void setSheen(bool sheen);
    QColor tint() const { return m_state.tint; }
    void setTint(const QColor& tint);
    QRectF contentRect() const { return m_contentRect; }
    void setContentRect(const QRectF& rect);
    bool contentInCorners() const;
    QStringList pieceNames() const;
    QColor shownStroke() const;

    // What the card is.
    struct State
    {
        QColor stroke = Qt::transparent;
        qreal radius = 14;
        qreal lineWidth = 1;
        qreal running = 0;
        qreal hovered = 0;
        bool sheen = false;
        QColor tint = Qt::transparent;
        QSizeF size;
        // the card draws the outline over its content: none here
        bool strokeAbove = false;
        bool operator==(const State&) const = default;
    };

    // One piece of the drawing.
    struct Part
    {
        enum Kind { Shadow, Surface, Fill };
        QString name;
        Kind kind = Shadow;
        // A shadow's layers, in `color` unless a layer has its own.
        QVarLengthArray<SoftShadow::Layer, 3> layers;
        QColor color;
        // A surface: its paper, then the look over it (a fill: the look alone).
        QColor paper = Qt::transparent;
        DiagonalGradient::Look look;
        qreal opacity = 1;
    };
    // The pieces a card in `state` is drawn with, in the colours `c`, beneath first.
    static QList<Part> partsOf(const State& state, const PendroColors& c);
    // The outline's colour in `state`: towards the accent under the pointer and more so running.
    static QColor strokeOf(const State& state, const PendroColors& c);

    // How a running card's glow lies, beside it and in the shadows' picture alike.
    static constexpr qreal glowBlur = 24;
    static constexpr qreal glowOffsetY = 8;

Q_SIGNALS:
    void changed();

protected:
    QList<Piece> pieces(qreal scale) const override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    template <typename T> void set(T& field, const T& value);
    void lookChanged();
    // Takes the theme where it lies, once complete, and follows its colours.
    void followTheme();
    void colorsChanged();
    // What the card is now.
    State state() const;

    Theme* m_theme = nullptr;
    // The theme's, copied as they change: the scene graph reads them while it draws.
    PendroColors m_colors = PendroColors::light();
    State m_state;
    QRectF m_contentRect;
};
