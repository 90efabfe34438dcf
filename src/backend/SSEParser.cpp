#include "backend/SSEParser.h"

#include <QString>

namespace {

constexpr QByteArrayView blockEnd("\n\n");

// The unfinished block can still lose one trailing "\n" to its terminator, so
// only what lies before it is sure to belong to the block.
qsizetype committedLength(const QByteArray& unfinished)
{
    return unfinished.size() - (unfinished.endsWith('\n') ? 1 : 0);
}

} // namespace

std::optional<SSEParser::Event> SSEParser::classify(QByteArrayView block)
{
    // Splitting happens on "\n" bytes, which never occur inside a multi-byte
    // sequence, so a block is whole text; stray invalid bytes only become U+FFFD
    // and cannot stall the stream.
    const QString text = QString::fromUtf8(block).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(u':'))
        return text.startsWith(u":ok") ? Event::Connected : Event::Comment;
    if (text.contains(u"data:"))
        return Event::Change;
    return Event::Ignored;
}

SSEParser::Result SSEParser::feed(QByteArrayView bytes)
{
    Result result;
    if (m_overflowed) {
        result.overflow = true;
        return result;
    }
    m_buffer.append(bytes);

    qsizetype blockStart = 0;
    for (qsizetype end = m_buffer.indexOf(blockEnd, m_scanFrom); end >= 0;
         end = m_buffer.indexOf(blockEnd, blockStart)) {
        const QByteArrayView block = QByteArrayView(m_buffer).sliced(blockStart, end - blockStart);
        if (block.size() > maxEventBytes) {
            reset();
            m_overflowed = true;
            result.overflow = true;
            return result;
        }
        if (const auto event = classify(block))
            result.events.append(*event);
        blockStart = end + blockEnd.size();
    }
    m_buffer.remove(0, blockStart);
    m_scanFrom = qMax<qsizetype>(0, m_buffer.size() - 1);

    if (committedLength(m_buffer) > maxEventBytes) {
        reset();
        m_overflowed = true;
        result.overflow = true;
    }
    return result;
}

void SSEParser::reset()
{
    m_buffer.clear();
    m_buffer.squeeze();
    m_scanFrom = 0;
    m_overflowed = false;
}
