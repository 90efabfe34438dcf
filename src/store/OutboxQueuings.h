#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

// When each record was last queued, counted in queuings this session (memory
// only), for as long as a change mark may ask: what was queued after a mark.
class OutboxQueuings
{
public:
    void noteQueued(const QString& entityId)
    {
        ++m_count;
        if (!m_marks.isEmpty())
            m_lastQueued.insert(entityId, m_count);
    }
    // A mark taken now: the count it holds until released.
    quint64 take()
    {
        ++m_marks[m_count];
        return m_count;
    }
    void release(quint64 mark);
    // The records queued after the mark `mark` was taken.
    void addQueuedAfter(quint64 mark, QSet<QString>& ids) const
    {
        for (auto it = m_lastQueued.cbegin(); it != m_lastQueued.cend(); ++it)
            if (it.value() > mark)
                ids.insert(it.key());
    }

private:
    quint64 m_count = 0;
    QHash<QString, quint64> m_lastQueued;
    QMap<quint64, int> m_marks; // the counts the live marks hold
};
