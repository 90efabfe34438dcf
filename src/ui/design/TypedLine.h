#pragma once

#include "store/TextLimits.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The most a one-line field takes in (a term, a hint, a reason, a name): the
// length every typed line is held to when it is saved.
class TypedLine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    using QObject::QObject;

    static int maxLength() { return int(typedTextLimit); }
};
