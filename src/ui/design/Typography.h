#pragma once

#include "ui/design/PendroColors.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The recurring kinds of text, named once so that every page sets them alike.
namespace TypoStyles {
Q_NAMESPACE
QML_NAMED_ELEMENT(Typo)

// The six styles of the type scale, then the texts whose look is none of them,
// each named after its role. A style is a font and a colour (and, for text of
// several lines, the space added between them).
enum class Typo {
    PageTitle,
    SectionLabel,
    CardLabel,
    Body,
    Caption,
    Subtitle,
    MiniLabel,             // small labels: a calendar's weekdays, a card's footer actions, an icon button's text
    ChartAxis,             // a chart's day labels
    CardBadge,             // a task card's small badges
    AIBadge,               // the AI cards' header
    Footnote,              // hints and small print
    ChipLabel,             // small toggles and menu buttons
    CountBadge,            // a count on a chip, initials on a tone's mark
    CaptionMedium,         // a caption that stands out, the label of a list's total
    CaptionBold,           // a chosen day, a time that stands out
    CaptionLink,           // a caption that acts as a link
    Detail,                // the ordinary text of rows, menus and dialogs
    RowLabel,              // a row's label (the settings rows among them)
    RowLabelBold,          // a row's label chosen or stressed
    BarButton,             // the onboarding bar's buttons
    BarButtonPrimary,      // its main button
    BodyMedium,            // body text that reports a result
    BodyBold,              // body text stressed
    ItemTitle,             // the title of a row of a list of steps or features
    InputText,             // the typed task input (no shaping, so typing stays cheap)
    Title,                 // a dialog's or a task card's title
    RunningTaskTitle,      // the running task card's title
    CardTitle,             // a card's heading, the account's name
    Entry,                 // what is typed into a sign-in field
    Heading,               // a sheet's title, the day's end
    Wordmark,              // the app's name in the sidebar
    SignInTitle,           // the sign-in card's title
    Hero,                  // the greeting and the onboarding titles
    ProfileInitials,       // a large avatar's initials (the account page's)
    IconActionAccentLabel, // an accent icon button's text
    FigureTiny,            // a chart's figures
    FigureSmall,           // small figures in lists
    Figure,                // times and figures in rows
    FigureMedium,          // a figure that stands out
    Time,                  // a switch row's times
    TimeMedium,            // a time that stands out
    TimeBold,              // a total time
    StepNumber,            // an onboarding step's number
    StatFigure,            // the account page's figures
    RunningTime,           // the running task's time
    KeyGlyph,              // a key chip's glyph
    TotalFigure,           // the reports page's total
    Initials,              // an avatar's initials
    CodeFigures,           // a one-time code typed in large figures
    Paragraph,             // a paragraph to read: the AI's narratives and answers
    Lead,                  // the opening lines of a card
    Note,                  // a few lines of small print: a hint's box, a card's note
    ItemDetail,            // the lines under a title: a row's in a list of steps or features, an onboarding page's
};
Q_ENUM_NS(Typo)
} // namespace TypoStyles

using TypoStyles::Typo;

struct TypoStyle
{
    // OnMark: white, which every tone's mark and the avatar carry (tested by their contrast)
    enum class Ink { Ink, InkSoft, InkDim, Accent, OnMark };

    int size = 0; // in device-independent pixels
    QFont::Weight weight = QFont::Normal;
    qreal tracking = 0; // added between letters; negative draws them closer
    bool upperCase = false;
    Ink ink = Ink::Ink;
    qreal lineSpacing = 0; // added to the font's own line height
    bool mono = false;     // the monospaced face: figures and times
    bool underline = false;
    bool shaped = true; // false: drawn without shaping (a field typed into on every key)

    static const TypoStyle& of(Typo typo);
    // The font of the style in the UI font.
    QFont font() const;
    QColor color(const PendroColors& colors) const;
    // The height of a line: the font's own, in whole pixels as a Text lays a line,
    // and the spacing added.
    qreal lineHeight() const;
};

// The styles for QML. A text shows a style as a `TypoText`, which takes its font,
// colour and line height from here; a control that draws text takes the font.
class Typography : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString uiFamily READ uiFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
public:
    using QObject::QObject;

    static QString uiFamily();
    static QString monoFamily();
    Q_INVOKABLE QFont font(Typo typo) const { return TypoStyle::of(typo).font(); }
    // The style made smaller to fit (never larger): one size for a row of labels.
    Q_INVOKABLE QFont fitted(Typo typo, int pixelSize) const
    {
        QFont f = font(typo);
        f.setPixelSize(qMin(pixelSize, f.pixelSize()));
        return f;
    }
    Q_INVOKABLE QColor color(Typo typo, const PendroColors& colors) const { return TypoStyle::of(typo).color(colors); }
    Q_INVOKABLE qreal lineSpacing(Typo typo) const { return TypoStyle::of(typo).lineSpacing; }
    Q_INVOKABLE qreal lineHeight(Typo typo) const;
};
