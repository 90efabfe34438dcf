#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of a `PendroMenu`: a list of maps, each either a choice {text, value,
// checked} or a divider {divider: true}. Models build them with `entry` and
// `divider`; the menu moves its keyboard row with `step`.
class MenuItems : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static QVariantMap entry(const QString& text, const QVariant& value, bool checked = false);
    static QVariantMap divider();

    // The choice `delta` rows on from `from` (-1: before the first), skipping
    // dividers and wrapping at either end; -1 when there is none.
    Q_INVOKABLE static int step(const QVariantList& items, int from, int delta);
    // The row that starts the keyboard: the checked choice, else the first one.
    Q_INVOKABLE static int start(const QVariantList& items);
    Q_INVOKABLE static bool isChoice(const QVariantList& items, int index);
};
