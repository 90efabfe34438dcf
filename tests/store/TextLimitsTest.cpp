#include "store/TextLimits.h"

#include <gtest/gtest.h>

namespace {

QString units(qsizetype n, char16_t c = u'a')
{
    return QString(n, QChar(c));
}

// Fault: a cut at a fixed count of UTF-16 units could keep half of a surrogate pair.
TEST(TextLimits, CutsWholeCharactersNeverHalfASurrogatePair)
{
    const QString smile = QString::fromUtf8("😀");                       // 2 units
    const QString family = QString::fromUtf8("👨‍👩‍👧");                  // 8 units, one character
    const QString accented = QStringLiteral("e\u0301");                    // 2 units, one character
    const QChar loneHigh(char16_t(0xD83D));
    struct Case
    {
        const char* name;
        QString in;
        QString out;
    };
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
         QStringLiteral("a") + QString(600, QChar(char16_t(0x0301))), QStringLiteral("a") + QString(499, QChar(char16_t(0x0301)))},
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
        EXPECT_FALSE(cut.back().isHighSurrogate() && c.in.at(cut.size()).isLowSurrogate());
    }
}

TEST(TextLimits, TaskTitlesAreTrimmedOfWhiteSpaceAndLineBreaksFirst)
{
    EXPECT_EQ(cleanTaskTitle(QStringLiteral("  Email \r\n")), QStringLiteral("Email"));
    EXPECT_EQ(cleanTaskTitle(QStringLiteral("\u00a0\u2003\u2028Focus\u2029\u0085\t")), QStringLiteral("Focus"));
    EXPECT_EQ(cleanTaskTitle(QStringLiteral(" \t\n ")), QString());
    EXPECT_EQ(cleanTaskTitle(QStringLiteral("   ") + units(500) + QStringLiteral("   ")), units(500));
}

} // namespace
