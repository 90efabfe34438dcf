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
    Q_PROPERTY(int tipDelay READ tipDelay CONSTANT)
    // Shadows are black in both sets; their strength says how dark.
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    // Every symbol name an Icon can draw.
    Q_PROPERTY(QStringList symbolNames READ symbolNames CONSTANT)
public:
    enum class ButtonKind { Accent, Secondary, Tertiary, Destructive, IconAction };
    Q_ENUM(ButtonKind)
    enum class HoverTint { Neutral, AccentTint, DangerTint };
    Q_ENUM(HoverTint)
    // The translucent colours the views lay over what lies beneath them, named
    // after their roles: a view picks a role, never a strength of its own.
    enum class Wash {
        Scrim,            // the dimmed window behind a modal
        Selection,        // selected text
        Highlight,        // a faint accent under what stands out: a range's band, a hint's box, a
                          // step's disc, a listening microphone, a toggle under the pointer
        HighlightOutline, // the outline of a highlighted box
        Chosen,           // the disc under a calendar's chosen day
        Lit,              // the accent of what is on, at rest: an active row's outline, the voice
                          // pill's tab, the pulse dot's disc
        Hover,            // a plain fill under the pointer or the keyboard
        HoverOutline,     // an accent outline under the pointer
        Disabled,         // ink that cannot be used: an arrow that cannot step, a day out of reach
        Track,            // the faint track under a control's or a chart's parts
        OffTrack,         // a switch's track while off
        Shade,            // a band that sets a row of a list apart: its total, its chosen row
        Sheen,            // the top of a card's sheen in the dark set
        HeroGold,         // the home page's hero glow: its centre and its middle ring
        HeroBlue,
    };
    Q_ENUM(Wash)

    using QObject::QObject;

    static constexpr int hoverDuration() { return 120; }
    static constexpr int quickEaseDuration() { return 160; }
    static constexpr int rollDuration() { return 550; }
    static constexpr int cardSpringDuration() { return 420; }
    // How long the pointer rests on a cut text before its whole shows.
    static constexpr int tipDelay() { return 500; }
    static QColor shadow() { return Qt::black; }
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
    Q_INVOKABLE static QColor wash(Wash wash, const PendroColors& colors);
    // The wash laid on the paper, as one opaque colour: a large part drawn
    // translucent is handed to the painting threads and waited for.
    Q_INVOKABLE static QColor washOnPaper(Wash wash, const PendroColors& colors);
    // `top` laid over `under`, as one colour.
    static QColor over(const QColor& top, const QColor& under);
    // An onboarding tile: its symbol's colour at 10 %.
    Q_INVOKABLE static QColor tileWash(const QColor& tint);
    // The voice pill's card outline: the danger colour while it shows an error,
    // else the accent at the opacity of its phase.
    Q_INVOKABLE static QColor pillOutline(const PendroColors& colors, bool error, qreal accentOpacity);
    // The voice pill's paper: see-through at `opacity` where the panel can be.
    Q_INVOKABLE static QColor pillPaper(const PendroColors& colors, qreal opacity, bool translucent);
    // `from` moved toward `to` by `t` (0 → 1), every channel alike: a button's hover.
    Q_INVOKABLE static QColor mix(const QColor& from, const QColor& to, qreal t);
    // Blob 0, 1 or 2 in an area of that size at that phase (radians).
    Q_INVOKABLE static AuroraBlob auroraBlob(int index, qreal width, qreal height, qreal phase, bool isDark);
};
