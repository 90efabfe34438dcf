#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Splits the body of the change stream into blocks, each ended by an empty line
// ("\n\n"; a carriage return is ordinary text), and says what each block means.
// Only signals matter: the content of a change is never read.
//
// Fed raw bytes as they arrive, in any chunking; the same bytes give the same
// events however they are split. A block may not grow beyond `maxEventBytes`:
// once one does, the parser reports an overflow and reads nothing more until
// `reset`, so a peer cannot make it hold an unbounded amount of memory.
class SSEParser
{
public:
    static constexpr qsizetype maxEventBytes = 1024 * 1024;

    enum class Event {
        Connected, // a comment beginning ":ok"
        Comment,   // any other comment (keep-alive)
        Change,    // a block with "data:" in it
        Ignored,   // a non-empty block that is none of the above
    };

    struct Result
    {
        QList<Event> events;   // in stream order
        bool overflow = false; // a block exceeded maxEventBytes; the stream must be dropped
    };

    Result feed(QByteArrayView bytes);
    // Forgets any unfinished block and a past overflow (a new connection).
    void reset();

    bool hasOverflowed() const { return m_overflowed; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }

    // What one complete block means, or nothing for a block that is only white space.
    static std::optional<Event> classify(QByteArrayView block);

private:
    QByteArray m_buffer;      // bytes of the unfinished block
    qsizetype m_scanFrom = 0; // where the search for "\n\n" resumes in m_buffer
    bool m_overflowed = false;
};
