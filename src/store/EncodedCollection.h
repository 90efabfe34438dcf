#pragma once

#include "store/Records.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

// A collection's JSON array as last encoded, so that the next save encodes only
// the records from the first one that may have changed: the bytes of the records
// before it are copied as they were. An operation changes a few records near the
// end (an entry closed, one appended), so a save of a hundred thousand records is
// mostly one copy. Whoever changes the collection says from where
// (`changedFrom`); not knowing means from 0, which re-encodes everything. The
// result is byte for byte what toJsonArray gives.
template <typename Record> class EncodedCollection
{
public:
    void changedFrom(qsizetype index) { m_valid = std::min(m_valid, std::max<qsizetype>(index, 0)); }

    QByteArray encode(const QList<Record>& records)
    {
        const qsizetype keep = std::min({m_valid, m_ends.size(), records.size()});
        QByteArray out;
        out.reserve(keep ? m_bytes.size() + 1024 : records.size() * 192 + 2);
        if (keep > 0)
            out.append(m_bytes.constData(), m_ends[keep - 1]); // "[" and the kept records with their commas
        else
            out.append('[');
        m_ends.resize(keep);
        m_ends.reserve(records.size());
        for (qsizetype i = keep; i < records.size(); ++i) {
            if (i > 0)
                out.append(',');
            RecordJson<Record>::write(records[i], out);
            m_ends.append(out.size());
        }
        out.append(']');
        m_bytes = out;
        m_valid = records.size();
        return out;
    }

private:
    QByteArray m_bytes;
    QList<qsizetype> m_ends; // where each record's object ends within m_bytes
    qsizetype m_valid = 0;   // records known to be as last encoded
};
