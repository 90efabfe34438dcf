// A group whose writes are made over several turns of the event loop, in its one
// transaction: a large write (an import of thousands of records) then holds the
// thread a slice at a time. It stays one transaction, so a kill at any point keeps
// all of it or none; and since anything else that uses the connection first makes
// the rest and commits it, a change made meanwhile commits on its own, after it.
#include "platform/SqliteUserDefaults.h"

#include <QElapsedTimer>

namespace {

// The time one turn spends on the group's writes: well inside a frame.
constexpr qint64 sliceMs = 6;

} // namespace

void SqliteUserDefaults::beginSpreadGroup()
{
    if (m_spread == Spread::Writing)
        catchUp();
    const bool outermost = m_groupDepth == 0;
    beginGroup();
    if (outermost && m_db)
        m_spread = Spread::Open;
}

// Reads and writes from outside see, and follow, every write of the group.
void SqliteUserDefaults::catchUp() const
{
    if (m_spread == Spread::None || m_makingKept)
        return;
    auto* self = const_cast<SqliteUserDefaults*>(this);
    if (m_spread == Spread::Open)
        self->makeKept(-1);
    else
        self->finishSpread();
}

// Makes the kept writes in order, for `forMs` (all of them when negative).
void SqliteUserDefaults::makeKept(qint64 forMs)
{
    QElapsedTimer spent;
    spent.start();
    m_makingKept = true;
    while (m_keptDone < m_kept.size() && (forMs < 0 || spent.elapsed() < forMs))
        std::exchange(m_kept[m_keptDone++], {})(); // a failure fails the group (`step`)
    m_makingKept = false;
    if (m_keptDone == m_kept.size()) {
        m_kept.clear();
        m_keptDone = 0;
    }
}

void SqliteUserDefaults::writeSlice()
{
    if (m_spread != Spread::Writing) {
        m_spreadTurns.stop();
        return;
    }
    if (!m_kept.isEmpty()) {
        makeKept(sliceMs);
        return;
    }
    finishSpread(); // the commit in a turn of its own
}

void SqliteUserDefaults::finishSpread()
{
    makeKept(-1);
    m_spreadTurns.stop();
    m_spread = Spread::None;
    if (m_groupDepth > 0 && --m_groupDepth == 0 && m_db)
        commitGroup();
}
