#pragma once

#include "platform/UserDefaults.h"

#include "platform/JsonArrayReader.h"

#include <QList>
#include <QLoggingCategory>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcStoredCollection)

// A collection kept as one JSON array under one defaults key, read record by
// record: one unreadable record costs only itself. The raw value is kept aside
// (`keepUnreadable`) before a save overwrites a value that had unreadable parts.
template <typename Record> struct DecodedCollection
{
    QList<Record> records;
    bool unreadable = false; // some or all of the stored value could not be read
};

template <typename Record, typename Decode>
DecodedCollection<Record> decodeCollection(const UserDefaults& defaults, const QString& key, Decode decode)
{
    DecodedCollection<Record> result;
    const auto value = defaults.value(key);
    if (!value)
        return result;
    if (value->kind != UserDefaults::Kind::Data) {
        qCWarning(lcStoredCollection) << key << "holds a value that is not data; reading it as empty";
        result.unreadable = true;
        return result;
    }
    JsonArrayReader reader(value->bytes);
    if (!reader.isArray()) {
        qCWarning(lcStoredCollection) << key << "is not a JSON array; reading it as empty";
        result.unreadable = true;
        return result;
    }
    JsonArrayReader::Object object;
    bool isObject = false;
    qsizetype total = 0, skipped = 0;
    while (reader.next(object, isObject)) {
        ++total;
        std::optional<Record> record = isObject ? decode(object) : std::nullopt;
        if (record)
            result.records.append(std::move(*record));
        else
            ++skipped;
    }
    if (skipped) {
        qCWarning(lcStoredCollection) << key << ": skipped" << skipped << "unreadable of" << total << "records";
        result.unreadable = true;
    }
    if (reader.failed()) {
        qCWarning(lcStoredCollection) << key << ": malformed JSON; read the" << total << "records around it";
        result.unreadable = true;
    }
    return result;
}

// Copies the value under `key` to a backup key of its own ("<key>.unreadable",
// then "-2", "-3", ... so an older backup is never replaced). False when the copy
// could not be written: the caller must then not overwrite the value.
bool keepUnreadable(UserDefaults& defaults, const QString& key);
