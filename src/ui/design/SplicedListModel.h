#pragma once

#include <QAbstractListModel>
#include <QList>

#include <algorithm>

// A list model whose rows change by splicing: the rows the old and the new list
// share at their start and at their end (by `same`) stay where they are, and only
// the rows between are removed and inserted. A view of it keeps its delegates, its
// focus and its scroll place across a change, as it would not across a reset.
class SplicedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Makes `rows` into `next`; the rows kept take their new values and are told changed.
    template <typename Row, typename Same> void spliceRows(QList<Row>& rows, QList<Row> next, Same same)
    {
        const qsizetype shared = std::min(rows.size(), next.size());
        qsizetype head = 0;
        while (head < shared && same(rows[head], next[head]))
            ++head;
        qsizetype tail = 0;
        while (tail < shared - head && same(rows[rows.size() - 1 - tail], next[next.size() - 1 - tail]))
            ++tail;
        const qsizetype removed = rows.size() - head - tail;
        const qsizetype inserted = next.size() - head - tail;
        if (removed > 0) {
            beginRemoveRows({}, int(head), int(head + removed - 1));
            rows.remove(head, removed);
            endRemoveRows();
        }
        if (inserted > 0) {
            beginInsertRows({}, int(head), int(head + inserted - 1));
            rows.insert(head, inserted, Row());
            for (qsizetype i = head; i < head + inserted; ++i)
                rows[i] = next[i];
            endInsertRows();
        }
        rows = std::move(next);
        if (head > 0)
            Q_EMIT dataChanged(index(0), index(int(head - 1)));
        if (tail > 0)
            Q_EMIT dataChanged(index(int(rows.size() - tail)), index(int(rows.size() - 1)));
    }
};
