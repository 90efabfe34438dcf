/*
 * Merges the records in memory with the stored rows of a span: the rows give the order, and memory
 * gives the content wherever both hold the same id.
 */
#include "store/EntrySpan.h"

#include "store/StoredRows.h"

#include <QHash>

QList<TimeEntry> EntrySpan::entries(qint64 fromMs, qint64 toMs) const
{
    if (complete || !readStored)
        return loaded;
    QHash<QString, qsizetype> known;
    known.reserve(loaded.size());
    for (qsizetype i = 0; i < loaded.size(); ++i)
        known.insert(loaded[i].id, i);
    // Tells by index which records are already output, so an id met twice is added once and the
    // last loop finds those without a row.
    QList<bool> placed(loaded.size(), false);
    QList<TimeEntry> out;
    SharedStrings shared;
    JsonArrayReader::Object object;
    readStored(collection, fromMs, toMs, [&](const QString& id, QByteArrayView bytes) {
        if (removedIds.contains(id))
            return;
        if (const auto at = known.constFind(id); at != known.cend()) {
            if (!placed[*at])
                out.append(loaded[*at]);
            placed[*at] = true;
            return;
        }
        // An unreadable row is the store's to set aside when it reads the history.
        auto record = StoredRows<TimeEntry>::parse(bytes, object, shared);
        // The owner is known only once the row is parsed.
        if (record && !removedOwners.contains(record->taskId))
            out.append(std::move(*record));
    });
    for (qsizetype i = 0; i < loaded.size(); ++i)
        if (!placed[i])
            out.append(loaded[i]);
    return out;
}
