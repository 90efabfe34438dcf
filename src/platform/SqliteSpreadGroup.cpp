// A group whose writes are made over several turns of the event loop, in its one
// transaction: a large write (an import of thousands of records) then holds the
// thread a slice at a time. It stays one transaction, so a kill at any point keeps
// all of it or none; and since anything else that uses the connection first makes
// the rest and commits it, a change made meanwhile commits on its own, after it.
#include "platform/SqliteSpreadGroup.h"

#include "platform/SqliteDefaultsConnection.h"

#include <QElapsedTimer>

namespace {

// The time one turn spends on the group's writes: well inside a frame.
constexpr qint64 sliceMs = 6;

} // namespace

SqliteSpreadGroup::SqliteSpreadGroup(SqliteDefaultsConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    m_spreadTurns.setInterval(0);
    connect(&m_spreadTurns, &QTimer::timeout, this, &SqliteSpreadGroup::writeSlice);
}

void SqliteSpreadGroup::beginGroup()
{
    if (m_spread == Spread::Writing)
        catchUp();
    m_connection.beginGroup();
}

bool SqliteSpreadGroup::endGroup()
{
    if (m_spread == Spread::Open && m_connection.groupDepth() == 1 && !m_makingKept) {
        // The spread group's own code is done: its writes go on over the next turns.
        m_spread = Spread::Writing;
        m_spreadTurns.start();
        return m_connection.isOpen();
    }
    return m_connection.endGroup();
}

void SqliteSpreadGroup::beginSpreadGroup()
{
    if (m_spread == Spread::Writing)
        catchUp();
    const bool outermost = m_connection.groupDepth() == 0;
    beginGroup();
    if (outermost && m_connection.isOpen())
        m_spread = Spread::Open;
}

void SqliteSpreadGroup::catchUp() const
{
    if (m_spread == Spread::None || m_makingKept)
        return;
    auto* self = const_cast<SqliteSpreadGroup*>(this);
    if (m_spread == Spread::Open)
        self->makeKept(-1);
    else
        self->finishSpread();
}

// Makes the kept writes in order, for `forMs` (all of them when negative).
void SqliteSpreadGroup::makeKept(qint64 forMs)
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

void SqliteSpreadGroup::writeSlice()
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

// Ends the outermost group, which the spread group's own code left open.
void SqliteSpreadGroup::finishSpread()
{
    makeKept(-1);
    m_spreadTurns.stop();
    m_spread = Spread::None;
    m_connection.endGroup();
}
