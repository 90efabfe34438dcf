/*
 * Checks three functions on text: a cut to a number of UTF-16 units, the cleaning of typed text,
 * and the isolating of text with bidirectional controls. Apart from the trimming checks, each test
 * runs a table of named inputs and compares the result with the exact text expected.
 */
#include "store/TextLimits.h"

#include <gtest/gtest.h>

namespace {

// Lengths in the tables are counts of UTF-16 units, so the filler is made of one-unit characters:
// `units(499) + smile` puts the emoji's pair on units 500 and 501.
QString units(qsizetype n, char16_t c = u'a')
{
    return QString(n, QChar(c));
}

// Fault: a cut at a fixed count of UTF-16 units could keep half of a surrogate pair.
TEST(TextLimits, CutsWholeCharactersNeverHalfASurrogatePair)
{
    const QString smile = QString::fromUtf8("😀");                   // 2 units
    // Three emoji of 2 units each, held together by two zero-width joiners of 1 unit: 3 * 2 + 2 =
    // 8.
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // 8 units, one character
    const QString accented = QStringLiteral("e\u0301");             // 2 units, one character
    const QChar loneHigh(char16_t(0xD83D));
    struct Case
    {
        const char* name;
        QString in;
        QString out;
    };
    // The cut falls on the last character boundary within 500: 495 letters and the 8-unit family
    // make 503, so the whole family goes. When the first character alone is too long, that rule
    // would leave nothing, so its units are kept, short of splitting a pair: 1 + 498 marks is 499,
    // the next pair would end on 501, so 499 stay.
    const Case cases[] = {
        {"short text unchanged", QStringLiteral("Email"), QStringLiteral("Email")},
        {"exactly 500", units(500), units(500)},
        {"600 letters", units(600), units(500)},
        {"emoji on units 500 and 501", units(499) + smile + QStringLiteral("x"), units(499)},
        {"emoji that ends on 500", units(498) + smile + QStringLiteral("x"), units(498) + smile},
        {"family emoji across the limit", units(495) + family, units(495)},
        {"combining mark across the limit", units(499) + accented, units(499)},
        {"lone high surrogate before a pair", units(499) + loneHigh + smile, units(499) + loneHigh},
        {"one letter with 600 combining marks keeps 500 units",
         QStringLiteral("a") + QString(600, QChar(char16_t(0x0301))),
         QStringLiteral("a") + QString(499, QChar(char16_t(0x0301)))},
        {"one huge character ending in a pair keeps whole pairs",
         QStringLiteral("a") + QString(498, QChar(char16_t(0x0301))) + QString::fromUtf8("\U0001D167\U0001D167"),
         QStringLiteral("a") + QString(498, QChar(char16_t(0x0301)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = limitUtf16Length(c.in, 500);
        EXPECT_EQ(cut, c.out);
        EXPECT_LE(cut.size(), 500);
        ASSERT_FALSE(cut.isEmpty());
        // The right side is read only when the cut text ends in a high surrogate. That keeps
        // `at()` within range for texts that were not cut, where `cut.size()` is the input's own
        // size.
        EXPECT_FALSE(cut.back().isHighSurrogate() && c.in.at(cut.size()).isLowSurrogate());
    }
}

TEST(TextLimits, TaskTitlesAreTrimmedOfWhiteSpaceAndLineBreaksFirst)
{
    EXPECT_EQ(cleanTypedText(QStringLiteral("  Email \r\n")), QStringLiteral("Email"));
    EXPECT_EQ(cleanTypedText(QStringLiteral("\u00a0\u2003\u2028Focus\u2029\u0085\t")), QStringLiteral("Focus"));
    EXPECT_EQ(cleanTypedText(QStringLiteral(" \t\n ")), QString());
    // Trimming has to come before the cut: cutting these 506 units first would keep 3 spaces and
    // 497 letters.
    EXPECT_EQ(cleanTypedText(QStringLiteral("   ") + units(500) + QStringLiteral("   ")), units(500));
}

// Fault: a project's name was stored and queued as typed, 10,000 characters and
// raw control characters included. Titles and names are cleaned by the one rule.
TEST(TextLimits, TypedTextLosesWhatHasNoPlaceInALineOfText)
{
    const QChar loneHigh(char16_t(0xD83D));
    const QChar loneLow(char16_t(0xDE00));
    struct Case
    {
        const char* name;
        QString in;
        QString out;
    };
    // Controls go before the trim, or ` Design ` would keep its spaces, and before the cut, or 600
    // of them would use up the 500 units. A CR LF counts as two breaks and gives two spaces. ESC
    // alone is dropped, so the printable `[31m` stays. `fromUtf8` turns undecodable bytes into
    // U+FFFD, and that character is what gets dropped.
    const Case cases[] = {
        {"10,000 letters", units(10'000), units(500)},
        {"NUL, BEL, ESC and DEL dropped", QStringLiteral("Cli\u0000ent\u0007 \u001b[31mA\u007f"),
         QStringLiteral("Client [31mA")},
        {"C1 controls dropped", QStringLiteral("a\u0080b\u009fc"), QStringLiteral("abc")},
        {"tabs and line breaks inside become spaces", QStringLiteral("Client\tA\nB\r\nC\u2028D\u0085E"),
         QStringLiteral("Client A B  C D E")},
        {"halves of surrogate pairs dropped, whole pairs kept",
         QStringLiteral("a") + loneHigh + QStringLiteral("b") + loneLow + QString::fromUtf8("😀"),
         QStringLiteral("ab") + QString::fromUtf8("😀")},
        {"what undecodable bytes became dropped", QString::fromUtf8("caf\xc3 \xff!"), QStringLiteral("caf !")},
        {"non-characters dropped", QStringLiteral("a\uFFFEb\uFFFFc"), QStringLiteral("abc")},
        {"only controls: empty", QStringLiteral("\u0001\u0002\u0003"), QString()},
        {"controls around the text do not keep its spaces", QStringLiteral("\u0001 Design \u0002"),
         QStringLiteral("Design")},
        {"bidirectional controls kept as typed", QStringLiteral("\u202Egnp.exe"), QStringLiteral("\u202Egnp.exe")},
        {"cut after cleaning", QStringLiteral("\u0001").repeated(600) + units(600), units(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanTypedText(c.in), c.out);
    }
}

// A name with bidirectional controls is shown in an isolate of its own: it can
// reorder neither the text around it nor escape the isolate.
TEST(TextLimits, BidirectionalControlsStayInsideTheName)
{
    const QString fsi = QStringLiteral("\u2068");
    const QString pdi = QStringLiteral("\u2069");
    struct Case
    {
        const char* name;
        QString in;
        QString out;
    };
    // A closer with nothing to close inside the name is left out, as it could close the wrapper
    // early. An isolate left open gets a `pdi` of its own, hence two at the end. An override left
    // open needs none, because closing an isolate ends the overrides opened in it. A name whose
    // only control is left out is still wrapped.
    const Case cases[] = {
        {"no controls: unchanged", QStringLiteral("Client A"), QStringLiteral("Client A")},
        {"right-to-left letters alone: unchanged", QStringLiteral("פרויקט"), QStringLiteral("פרויקט")},
        {"an override left open", QStringLiteral("\u202Egnp.exe"), fsi + QStringLiteral("\u202Egnp.exe") + pdi},
        {"an override closed", QStringLiteral("a\u202Eb\u202Cc"), fsi + QStringLiteral("a\u202Eb\u202Cc") + pdi},
        {"a stray closer of the isolate left out", QStringLiteral("a\u2069\u202Eb"),
         fsi + QStringLiteral("a\u202Eb") + pdi},
        {"a stray pop of an embedding left out", QStringLiteral("a\u202Cb"), fsi + QStringLiteral("ab") + pdi},
        {"an isolate of its own closed", QStringLiteral("a\u2067b"), fsi + QStringLiteral("a\u2067b") + pdi + pdi},
        {"its own isolate closed by it kept", QStringLiteral("a\u2066b\u2069c"),
         fsi + QStringLiteral("a\u2066b\u2069c") + pdi},
        {"a pop inside an isolate cannot close the embedding outside it", QStringLiteral("\u202Ba\u2066b\u202Cc"),
         fsi + QStringLiteral("\u202Ba\u2066bc") + pdi + pdi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bidiIsolated(c.in), c.out);
    }
}

} // namespace
