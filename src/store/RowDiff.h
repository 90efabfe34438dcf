#pragma once

#include <QHash>
#include <QList>
#include <QString>

// What changed between two versions of an ordered collection of records that
// carry an `id`: which records of the new version must be written, which ids went,
// and whether rows written that way would come back in another order (new rows
// go last, an existing row keeps its place).
struct RowDiff
{
    QList<qsizetype> written; // indices into the new version, ascending
    QList<QString> removed;
    bool reordered = false;

    template <typename Record> static RowDiff between(const QList<Record>& before, const QList<Record>& after)
    {
        RowDiff diff;
        QHash<QString, qsizetype> old;
        old.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            old.insert(before[i].id, i);
        qsizetype lastKept = -1;
        bool added = false;
        QList<bool> kept(before.size(), false);
        for (qsizetype i = 0; i < after.size(); ++i) {
            const auto found = old.constFind(after[i].id);
            if (found == old.cend()) {
                added = true;
                diff.written.append(i);
                continue;
            }
            if (*found < lastKept || added)
                diff.reordered = true;
            lastKept = *found;
            kept[*found] = true;
            if (!(before[*found] == after[i]))
                diff.written.append(i);
        }
        for (qsizetype i = 0; i < before.size(); ++i)
            if (!kept[i])
                diff.removed.append(before[i].id);
        return diff;
    }
};
