#include "store/OutboxQueuings.h"

// What only marks older than every live one could ask for is forgotten.
void OutboxQueuings::release(quint64 mark)
{
    const auto it = m_marks.find(mark);
    Q_ASSERT(it != m_marks.end());
    if (--it.value() == 0)
        m_marks.erase(it);
    if (m_marks.isEmpty()) {
        m_lastQueued.clear();
        return;
    }
    const quint64 oldest = m_marks.firstKey();
    m_lastQueued.removeIf([&](const auto& queued) { return queued.value() <= oldest; });
}
