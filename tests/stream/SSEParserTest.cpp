/*
 * Feeds byte streams to the parser and checks which events it reports. A block is gathered until
 * two line feeds in a row and then classified; one that grows past the limit puts the parser into
 * an overflow that lasts until `reset`. The same bytes must give the same events however they are
 * cut, so several tests compare a chunked reading with a reading in one piece.
 */
#include "backend/SSEParser.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using Event = SSEParser::Event;

namespace {

SSEParser::Result feedWhole(QByteArrayView bytes)
{
    SSEParser parser;
    return parser.feed(bytes);
}

// Feeds `bytes` in the given chunk sizes (the last chunk takes the rest) and collects everything.
SSEParser::Result feedChunks(QByteArrayView bytes, const QList<qsizetype>& cuts)
{
    SSEParser parser;
    SSEParser::Result all;
    qsizetype from = 0;
    // `to` is an offset into the whole stream, not a length, so the cuts must not descend. An
    // equal one feeds an empty piece: for 10 bytes, cuts {3, 3} give pieces of 3, 0 and 7.
    auto take = [&](qsizetype to) {
        const auto r = parser.feed(bytes.sliced(from, to - from));
        all.events += r.events;
        all.overflow = all.overflow || r.overflow;
        from = to;
    };
    for (qsizetype cut : cuts)
        take(cut);
    take(bytes.size());
    return all;
}

// A realistic stream: connection comment, keep-alives, events with names and
// ids, CRLF line ends, multi-byte text, a retry field, blank padding.
const QByteArray sampleStream = ":ok\n\n"
                                ": keep-alive\n\n"
                                "event: change\ndata: {\"kind\":\"task\"}\n\n"
                                "id: 7\r\nevent: change\r\ndata: {\"title\":\"Überprüfung 日本\"}\r\n\r\n\n\n"
                                "retry: 5000\n\n"
                                "\n\n\n\n"
                                "data:\n\n"
                                "  data: padded  \n\n"
                                ":okay-ish comment\n\n"
                                "event: ping\n\n"
                                "data: trailing unfinished";

} // namespace

TEST(SSEParserTest, ClassifiesBlocks)
{
    struct Case
    {
        const char* block;
        std::optional<Event> expected;
    };
    // A leading colon decides first, so `:data:` is a comment. Otherwise a `data:` field makes the
    // block a change, even with an empty value, while `event`, `id` and `retry` without one are
    // ignored. A blank block is no event, which is why `expected` is optional.
    const Case cases[] = {
        {":ok", Event::Connected},
        {"  :ok connected  ", Event::Connected},
        {":okay", Event::Connected}, // a comment beginning ":ok"
        {": ok", Event::Comment},
        {": keep-alive", Event::Comment},
        {":data: in a comment", Event::Comment},
        {"data: x", Event::Change},
        {"event: change\ndata: {}", Event::Change},
        {"id: 3\nevent: x\ndata:", Event::Change},
        {"event: x\nid: 3\nretry: 100", Event::Ignored},
        {"retry: 5000", Event::Ignored},
        {"DATA: upper case is not a field", Event::Ignored},
        {"", std::nullopt},
        {" \r\n\t ", std::nullopt},
        {"\xC2\xA0", std::nullopt}, // no-break space trims away too
    };
    for (const Case& c : cases)
        EXPECT_EQ(SSEParser::classify(c.block), c.expected) << c.block;
}

TEST(SSEParserTest, BlocksEndOnlyAtTwoLineFeeds)
{
    // A carriage return is ordinary text: CRLF CRLF does not end a block.
    auto r = feedWhole("data: a\r\n\r\ndata: b\n\n");
    EXPECT_EQ(r.events, QList<Event>{Event::Change});

    // Two data blocks in one read notify twice; an unfinished one waits.
    r = feedWhole("data: 1\n\ndata: 2\n\ndata: 3");
    // The inner parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(r.events, (QList<Event>{Event::Change, Event::Change}));

    // A block split over three reads is handled when its empty line arrives.
    SSEParser parser;
    EXPECT_TRUE(parser.feed("event: change\n").events.isEmpty());
    EXPECT_TRUE(parser.feed("data: {}\n").events.isEmpty());
    EXPECT_EQ(parser.feed("\n").events, QList<Event>{Event::Change});
    EXPECT_EQ(parser.bufferedBytes(), 0);
}

TEST(SSEParserTest, EverySplitGivesTheSameEvents)
{
    const auto whole = feedWhole(sampleStream);
    // Nine events: blank blocks give none, and the last `data:` still waits for its two line
    // feeds. The CRLF block ends where the first plain line feed follows its last CRLF; the second
    // plain one is left over and becomes blank space in front of `retry: 5000`.
    ASSERT_EQ(whole.events,
              (QList<Event>{Event::Connected, Event::Comment, Event::Change, Event::Change, Event::Ignored,
                            Event::Change, Event::Change, Event::Connected, Event::Ignored}));
    for (qsizetype i = 0; i <= sampleStream.size(); ++i) {
        const auto split = feedChunks(sampleStream, {i});
        EXPECT_EQ(split.events, whole.events) << "split at " << i;
        EXPECT_FALSE(split.overflow);
    }
    // With j at i + 1 the middle piece is a single byte, such as the first line feed of a pair.
    // The first mismatch ends the test instead of being reported for thousands of pairs.
    for (qsizetype i = 0; i <= sampleStream.size(); ++i)
        for (qsizetype j = i; j <= sampleStream.size(); ++j)
            ASSERT_EQ(feedChunks(sampleStream, {i, j}).events, whole.events) << "splits at " << i << ", " << j;

    QList<qsizetype> everyByte;
    for (qsizetype i = 1; i < sampleStream.size(); ++i)
        everyByte.append(i);
    EXPECT_EQ(feedChunks(sampleStream, everyByte).events, whole.events);
}

TEST(SSEParserTest, MultiByteTextSplitInsideACharacter)
{
    // Both characters take three bytes and the first begins at offset 6, so cuts at 7 and 8 fall
    // inside it.
    const QByteArray stream = "data: \xE6\x97\xA5\xE6\x9C\xAC\n\n:ok\n\n";
    for (qsizetype i = 0; i <= stream.size(); ++i)
        EXPECT_EQ(feedChunks(stream, {i}).events, (QList<Event>{Event::Change, Event::Connected})) << i;
}

TEST(SSEParserTest, InvalidBytesDoNotStallTheStream)
{
    // A stray invalid byte costs nothing: later blocks are still read.
    const auto r = feedWhole("data: \xFF\xFE\n\n:ok\n\ndata: next\n\n");
    EXPECT_EQ(r.events, (QList<Event>{Event::Change, Event::Connected, Event::Change}));
}

TEST(SSEParserTest, ABlockLargerThanTheLimitOverflows)
{
    const qsizetype max = SSEParser::maxEventBytes;
    struct Case
    {
        const char* name;
        QByteArray stream;
        QList<Event> events;
        bool overflow;
    };
    const QByteArray atLimit = "data:" + QByteArray(max - 5, 'x');
    const QByteArray overLimit = atLimit + 'x';
    // One line feed after a block at the limit is still allowed, as it may be the first half of
    // the terminator. In the finished one-over row the `:ok` before the large block is reported
    // and the one after it is lost. In the last row each pair of line feeds becomes a line feed
    // and an x, so the length stays max + 2 and no two line feeds meet.
    const Case cases[] = {
        {"exactly the limit", ":ok\n\n" + atLimit + "\n\n", {Event::Connected, Event::Change}, false},
        {"exactly the limit, unfinished, first terminator byte in", atLimit + "\n", {}, false},
        {"one byte over", ":ok\n\n" + overLimit + "\n\n:ok\n\n", {Event::Connected}, true},
        {"one byte over, unfinished", overLimit, {}, true},
        {"no terminator ever", QByteArray(max + 2, '\n').replace("\n\n", "\nx"), {}, true},
    };
    for (const Case& c : cases) {
        const auto whole = feedWhole(c.stream);
        EXPECT_EQ(whole.events, c.events) << c.name;
        EXPECT_EQ(whole.overflow, c.overflow) << c.name;
        // The same with small reads: the buffer never holds more than one block.
        SSEParser parser;
        SSEParser::Result chunked;
        for (qsizetype at = 0; at < c.stream.size(); at += 4096) {
            const auto r =
                parser.feed(QByteArrayView(c.stream).sliced(at, qMin<qsizetype>(4096, c.stream.size() - at)));
            chunked.events += r.events;
            chunked.overflow = chunked.overflow || r.overflow;
            // A full block and the first of its two line feeds are the most that may wait, hence
            // max + 1.
            EXPECT_LE(parser.bufferedBytes(), max + 1) << c.name;
        }
        EXPECT_EQ(chunked.events, c.events) << c.name;
        EXPECT_EQ(chunked.overflow, c.overflow) << c.name;
    }
}

TEST(SSEParserTest, AfterAnOverflowNothingIsReadUntilReset)
{
    SSEParser parser;
    EXPECT_TRUE(parser.feed(QByteArray(SSEParser::maxEventBytes + 10, 'x')).overflow);
    EXPECT_EQ(parser.bufferedBytes(), 0);
    // A fresh parser would report Connected for these bytes; here the overflow is reported again
    // and they are thrown away.
    const auto r = parser.feed(":ok\n\n");
    EXPECT_TRUE(r.overflow);
    EXPECT_TRUE(r.events.isEmpty());

    parser.reset();
    EXPECT_EQ(parser.feed(":ok\n\n").events, QList<Event>{Event::Connected});
}

// Random bytes (biased towards the characters that matter) in random chunks:
// no crash, and the events never depend on the chunking.
TEST(SSEParserTest, FuzzRandomStreamsInRandomChunks)
{
    // The fixed seed gives the same rounds in every run, so the round number in a failure can be
    // traced again.
    QRandomGenerator rng(20240502);
    // Three of the 17 bytes are line feeds, so terminators come up often. The length takes in the
    // literal's closing NUL, which is therefore drawn too.
    const QByteArray alphabet("\n\n\n\r:okdata: \xC3\xA9\xFF", 17);
    for (int round = 0; round < 2000; ++round) {
        QByteArray stream(int(rng.bounded(1, 600)), Qt::Uninitialized);
        // About one byte in four may have any value; the others come from the alphabet.
        for (char& c : stream)
            c = rng.bounded(4) == 0 ? char(rng.bounded(256)) : alphabet[rng.bounded(alphabet.size())];
        const auto whole = feedWhole(stream);
        QList<qsizetype> cuts;
        // Steps of 1 to 39 bytes keep the cuts ascending and inside the stream, as `feedChunks`
        // needs.
        for (qsizetype at = rng.bounded(1, 40); at < stream.size(); at += rng.bounded(1, 40))
            cuts.append(at);
        const auto chunked = feedChunks(stream, cuts);
        ASSERT_EQ(chunked.events, whole.events) << "round " << round;
        ASSERT_EQ(chunked.overflow, whole.overflow) << "round " << round;
    }
}
