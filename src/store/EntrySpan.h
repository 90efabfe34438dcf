#pragma once

#include "platform/UserDefaults.h"
#include "store/Records.h"

#include <QList>
#include <QSet>

// A picture of the store's time entries that another thread can take the entries
// of a span from: the records in memory and, while the rest of the history is
// still only on disk, the stored rows found by their stamps. A record in memory
// wins over its row, and rows removed but not yet written away are skipped. Taking
// the picture copies nothing (the lists are shared until one side changes).
struct EntrySpan
{
    QList<TimeEntry> loaded;
    bool complete = true; // `loaded` is the whole history
    UserDefaults::RowSpanReader readStored;
    QString collection;
    QSet<QString> removedIds;
    QSet<QString> removedOwners;

    // Every record in memory, and the stored rows stamped within [fromMs, toMs), in
    // stored order with the records in memory that have no row there last. A stamp
    // reads a text without offset as UTC: callers leave a day's margin.
    QList<TimeEntry> entries(qint64 fromMs, qint64 toMs) const;
};
