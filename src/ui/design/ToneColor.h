#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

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

    friend bool operator==(const ToneColor&, const ToneColor&) = default;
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
    Q_INVOKABLE QString nameForIndex(qint64 index) const
    {
        return ToneColor::palette().at(ToneColor::positionForIndex(index)).name;
    }
};
