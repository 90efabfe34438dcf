#pragma once

#include "platform/UserDefaults.h"

#include <QStringList>

// The ids of a collection's rows, in their stored order.
inline QStringList rowIds(const UserDefaults& d, const QString& collection)
{
    QStringList ids;
    d.readRows(collection, [&](const QString& id, QByteArrayView) { ids << id; });
    return ids;
}
