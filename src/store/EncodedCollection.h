#pragma once

#include "store/Records.h"

#include <QByteArray>
#include <QList>

// A collection's JSON array as last encoded, so that the next save encodes only
// the records that changed: a run of records equal to the ones at the same places
// last time is copied as the bytes it gave then. An operation changes a few
// records near the end (an entry closed, one appended), so a save of a hundred
// thousand records copies almost everything. The result is byte for byte what
// toJsonArray gives.
template <typename Record> class EncodedCollection
{
public:
    QByteArray encode(const QList<Record>& records)
    {
        QByteArray out;
        out.reserve(m_bytes.size() + 1024);
        out.append('[');
        QList<qsizetype> starts, ends;
        starts.reserve(records.size());
        ends.reserve(records.size());

        qsizetype runFirst = -1; // first record of a run still to be copied
        const auto copyRun = [&](qsizetype upTo) {
            if (runFirst < 0)
                return;
            if (out.size() > 1)
                out.append(',');
            const qsizetype shift = out.size() - m_starts[runFirst];
            out.append(m_bytes.constData() + m_starts[runFirst], m_ends[upTo - 1] - m_starts[runFirst]);
            for (qsizetype j = runFirst; j < upTo; ++j) {
                starts.append(m_starts[j] + shift);
                ends.append(m_ends[j] + shift);
            }
            runFirst = -1;
        };

        for (qsizetype i = 0; i < records.size(); ++i) {
            if (i < m_records.size() && records[i] == m_records[i]) {
                if (runFirst < 0)
                    runFirst = i;
                continue;
            }
            copyRun(i);
            if (out.size() > 1)
                out.append(',');
            starts.append(out.size());
            RecordJson<Record>::write(records[i], out);
            ends.append(out.size());
        }
        copyRun(records.size());
        out.append(']');

        m_records = records;
        m_bytes = out;
        m_starts = std::move(starts);
        m_ends = std::move(ends);
        return out;
    }

private:
    QList<Record> m_records; // shares its elements' text with the store's own list
    QByteArray m_bytes;
    QList<qsizetype> m_starts, m_ends; // each record's object within m_bytes
};
