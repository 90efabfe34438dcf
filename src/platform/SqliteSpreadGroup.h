#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

class SqliteDefaultsConnection;

// Makes a spread group's writes over turns of the event loop, in its one
// transaction. Every group of the connection passes here: a spread group's writes
// are kept while its own code runs and made a slice per turn once it has ended,
// and any other use of the connection catches up first.
class SqliteSpreadGroup final : public QObject
{
    Q_OBJECT
public:
    explicit SqliteSpreadGroup(SqliteDefaultsConnection& connection, QObject* parent = nullptr);

    void beginGroup();
    bool endGroup();
    void beginSpreadGroup();

    // Runs `write` now, or keeps it when an open spread group holds it (true). A
    // template, so that a write made now is never wrapped.
    template <typename Write> bool made(Write&& write)
    {
        if (m_spread == Spread::Open && !m_makingKept) {
            m_kept.append(std::forward<Write>(write));
            return true;
        }
        catchUp();
        return write();
    }
    // Reads and writes from outside see, and follow, every write of the group.
    void catchUp() const;

private:
    // A spread group: while its own code runs (`Open`) its writes are kept; once it
    // has ended (`Writing`) they are made a slice per turn and then committed. Any
    // other use of the connection catches up first: a read inside the group sees its
    // writes, and anything after it comes after its commit.
    enum class Spread { None, Open, Writing };
    void makeKept(qint64 forMs);
    void writeSlice();
    void finishSpread();

    SqliteDefaultsConnection& m_connection;
    Spread m_spread = Spread::None;
    bool m_makingKept = false;
    QList<std::function<bool()>> m_kept; // the spread group's writes not made yet, from m_keptDone on
    qsizetype m_keptDone = 0;
    QTimer m_spreadTurns;
};
