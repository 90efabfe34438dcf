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
    // Every symbol name an Icon can draw.
    Q_PROPERTY(QStringList symbolNames READ symbolNames CONSTANT)
public:
    enum class ButtonKind { Accent, Secondary, Tertiary, Destructive, IconAction };
    Q_ENUM(ButtonKind)
    enum class HoverTint { Neutral, AccentTint, DangerTint };
    Q_ENUM(HoverTint)
    // The translucent colours the views lay over what lies beneath them, each
    // named after its use.
    enum class Wash {
        Scrim,              // the dimmed window behind a modal dialog
        TextSelection,      // selected text in a field
        DisabledInk,        // a calendar's arrow that cannot step, a day out of range
        FutureDayInk,       // a day of the day calendar yet to come
        RangeBand,          // the band under a calendar's days in the chosen range
        HighlightedDay,     // the disc under the day calendar's chosen day
        PickedDay,          // the disc under the date popover's chosen day
        PulseDisc,          // the pulse dot's disc
        FieldHoverOutline,  // a date field's outline under the pointer
        FilterOpenOutline,  // the reports filter's outline while open or focused
        FilterHoverOutline, // the reports filter's outline under the pointer
        FilterChosenRow,    // a chosen row of the reports filter's list
        TotalRow,           // the reports task list's total row
        ChartTrackShade,    // the shade over the paper under a chart's bars
        SegmentTrack,       // a segmented control's track
        SegmentHover,       // a segment under the pointer
        SwitchOff,          // a switch's track while off
        ChoiceHover,        // the role button under the pointer
        ChoiceRowHover,     // a row of the role menu under the pointer or the keyboard
        SignInSheen,        // the top of the sign-in card's sheen in the dark set
        SheenEnd,           // where a card's sheen has faded out
        PillTabOutline,     // the voice pill's resting tab
        PillErrorOutline,   // the voice pill's card while it shows an error
        MicHotFill,         // the input bar's microphone while it listens or is hovered
        MicHotOutline,
        HintFill, // an onboarding hint's box
        HintOutline,
        StepDisc,        // the disc behind an onboarding step's number
        PrimaryDisabled, // the onboarding bar's main button while it cannot go on
        HeroGold,        // the home page's hero glow: its centre and its middle ring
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
