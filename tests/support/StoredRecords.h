/*
 * Decodes a collection's rows into typed records; a row that does not read as an object, or that
 * fromJson turns down, is skipped, so the list may be shorter than the collection.
 */
#pragma once

#include "platform/UserDefaults.h"
#include "store/Records.h"

// The records stored in a collection's rows, in their order.
template <typename Record> QList<Record> storedRecords(const UserDefaults& defaults, const QString& collection)
{
    QList<Record> records;
    defaults.readRows(collection, [&](const QString&, QByteArrayView bytes) {
        JsonArrayReader::Object object;
        if (JsonArrayReader::readObject(bytes, object))
            if (auto r = fromJson<Record>(object))
                records.append(*r);
    });
    return records;
}
