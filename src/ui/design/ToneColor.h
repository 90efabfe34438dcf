#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct PendroColors;

// The colours of a task's or project's chip. The same ten tones serve both themes.
struct ToneColor
{
    Q_GADGET
    QML_VALUE_TYPE(toneColor)
    Q_PROPERTY(QColor bg MEMBER bg CONSTANT)
    Q_PROPERTY(QColor dot MEMBER dot CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
public:
    QColor bg;
    QColor dot;
    QColor text;

    struct Named;
    // The ten tones in order; a colour index selects a position.
    static const QList<Named>& palette();
    // Any index, negative included: indexes ten apart give the same tone.
    static ToneColor forIndex(qint64 index);
    static qsizetype positionForIndex(qint64 index);
    // The tone of that exact name; any other text gives "forest".
    static ToneColor named(const QString& name);
    // A tone's mark on a card of that colour set (a dot, a chart's bar, a project's
    // badge under white initials): its `dot`, moved toward white or black only as
    // far as it needs to stand out from the paper (3:1, as graphics must) and for
    // white to read on it (4.5:1, as text must).
    static QColor mark(const QColor& dot, const PendroColors& colors);

    friend bool operator==(const ToneColor&, const ToneColor&) = default;
};

// A tone's chip on a card: the dot's colour thinly over the paper, a text that
// reads on it (a contrast of 4.5:1 at least): the tone's own (its dot in the dark
// theme, its text in the light one), and the tone's dot that stands out from it
// (3:1), each moved toward white or black only as far as that needs.
struct ToneChip
{
    Q_GADGET
    QML_VALUE_TYPE(toneChip)
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor dot MEMBER dot CONSTANT)
public:
    QColor fill;
    QColor text;
    QColor dot;

    static ToneChip make(const ToneColor& tone, const PendroColors& colors);
    // The WCAG contrast ratio of two opaque colours, 1 to 21.
    static double contrast(const QColor& a, const QColor& b);
};

struct ToneColor::Named
{
    QString name;
    ToneColor tone;
};

// The tones for QML: stateless lookups.
class Tones : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE ToneColor forIndex(qint64 index) const { return ToneColor::forIndex(index); }
    Q_INVOKABLE ToneColor named(const QString& name) const { return ToneColor::named(name); }
    Q_INVOKABLE ToneChip chip(qint64 index, const PendroColors& colors) const;
    Q_INVOKABLE QColor mark(qint64 index, const PendroColors& colors) const
    {
        return ToneColor::mark(ToneColor::forIndex(index).dot, colors);
    }
    // The mark of a tone's dot that a model hands over as a colour.
    Q_INVOKABLE QColor markOf(const QColor& dot, const PendroColors& colors) const
    {
        return ToneColor::mark(dot, colors);
    }
    Q_INVOKABLE QString nameForIndex(qint64 index) const
    {
        return ToneColor::palette().at(ToneColor::positionForIndex(index)).name;
    }
};
