#pragma once

#include "ui/design/PendroColors.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

// What a button, or a badge or chip drawn like one, draws in one state.
struct ButtonLook
{
    Q_GADGET
    QML_VALUE_TYPE(buttonLook)
    Q_PROPERTY(QColor foreground MEMBER foreground CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor hoverFill MEMBER hoverFill CONSTANT)
    Q_PROPERTY(QColor stroke MEMBER stroke CONSTANT)
    Q_PROPERTY(qreal strokeWidth MEMBER strokeWidth CONSTANT)
    Q_PROPERTY(qreal opacity MEMBER opacity CONSTANT)
public:
    QColor foreground;
    QColor background;
    QColor hoverFill = Qt::transparent;
    QColor stroke = Qt::transparent;
    qreal strokeWidth = 0;
    qreal opacity = 1;
};

// One soft colour blob of the full-window background.
struct AuroraBlob
{
    Q_GADGET
    QML_VALUE_TYPE(auroraBlob)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(qreal opacity MEMBER opacity CONSTANT)
    Q_PROPERTY(qreal diameter MEMBER diameter CONSTANT)
    Q_PROPERTY(QPointF center MEMBER center CONSTANT)
    Q_PROPERTY(qreal blur MEMBER blur CONSTANT)
public:
    QColor color;
    qreal opacity = 0;
    qreal diameter = 0;
    QPointF center;
    qreal blur = 0;
};

// The drawing rules of the shared controls: colours by state, the background's
// geometry and the motion values. Stateless; the views bind to it.
class Looks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Hover and press feedback, ease-out.
    Q_PROPERTY(int hoverDuration READ hoverDuration CONSTANT)
    // The short ease-out of inputs and cards.
    Q_PROPERTY(int quickEaseDuration READ quickEaseDuration CONSTANT)
    // Rolling figures settle in this long (a spring of that response, well damped).
    Q_PROPERTY(int rollDuration READ rollDuration CONSTANT)
    Q_PROPERTY(int cardSpringDuration READ cardSpringDuration CONSTANT)
    // Every symbol name an Icon can draw.
    Q_PROPERTY(QStringList symbolNames READ symbolNames CONSTANT)
public:
    enum class ButtonKind { Accent, Secondary, Tertiary, Destructive, IconAction };
    Q_ENUM(ButtonKind)
    enum class HoverTint { Neutral, AccentTint, DangerTint };
    Q_ENUM(HoverTint)

    using QObject::QObject;

    static constexpr int hoverDuration() { return 120; }
    static constexpr int quickEaseDuration() { return 160; }
    static constexpr int rollDuration() { return 550; }
    static constexpr int cardSpringDuration() { return 420; }
    static QStringList symbolNames();

    // `pointerOver` counts as hovered only on an enabled button; a disabled state
    // wins over a pressed one.
    Q_INVOKABLE static ButtonLook button(ButtonKind kind, const PendroColors& colors, bool pointerOver, bool pressed,
                                         bool enabled);
    // The pill under a segmented control's chosen segment. In the dark set, where
    // paper hardly differs from what lies around it, its outline stands out from
    // both (3:1, as graphics must).
    Q_INVOKABLE static ButtonLook selectedSegment(const PendroColors& colors);
    Q_INVOKABLE static QColor iconHighlight(HoverTint tint, const PendroColors& colors, bool hovering, bool enabled);
    Q_INVOKABLE static QColor surfaceHighlight(const PendroColors& colors, qreal strength, bool hovering, bool enabled);
    // The running card's "RUNNING" badge: the accent on a wash of it.
    Q_INVOKABLE static ButtonLook runningBadge(const PendroColors& colors);
    // A chip of a card's chain of linked tasks; the card's own task stands out in the accent.
    Q_INVOKABLE static ButtonLook chainChip(const PendroColors& colors, bool current);
    // The faint wash a card lays over its paper: under its open sections, and as its
    // tint under the pointer.
    Q_INVOKABLE static QColor cardWash(const PendroColors& colors);
    // Blob 0, 1 or 2 in an area of that size at that phase (radians).
    Q_INVOKABLE static AuroraBlob auroraBlob(int index, qreal width, qreal height, qreal phase, bool isDark);
};
