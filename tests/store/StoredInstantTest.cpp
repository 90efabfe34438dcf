/*
 * Table tests of StoredInstant, which keeps a timestamp as the text it was given and reads it as
 * milliseconds since 1970 UTC when asked. Equality compares the texts, while compareInstants
 * orders by the moments they name, so two spellings of one moment are unequal yet compare as 0.
 */
#include "store/StoredInstant.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone berlin("Europe/Berlin");

TEST(StoredInstant, NamesTheInstantOfEachReadableForm)
{
    struct Case
    {
        const char* text;
        // Empty when the text does not read. A negative number could not signal that: -1 is the
        // last millisecond of 1969.
        std::optional<qint64> ms;
    };
    // The zone passed to msecs matters for text without an offset: 10:15:02.114 in Berlin less one
    // hour is 09:15:02.114Z, as in the first row.
    const Case cases[] = {
        {"2025-03-04T09:15:02.114Z", 1741079702114},
        {"1969-12-31T23:59:59.999Z", -1},
        {"2025-03-04T09:15:02Z", 1741079702000},
        {"2025-03-04T10:15:02.114+01:00", 1741079702114},
        {"2025-03-04T10:15:02.114", 1741079702114}, // local time, UTC+1 in March
        {"2025-02-29T09:15:02.114Z", std::nullopt},
        {"2025-03-04 at nine", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const StoredInstant instant(QString::fromLatin1(c.text));
        EXPECT_EQ(instant.msecs(berlin), c.ms) << c.text;
        EXPECT_EQ(instant.text(), QString::fromLatin1(c.text)) << c.text;
    }
    EXPECT_EQ(StoredInstant().text(), QString());
}

TEST(StoredInstant, EqualOnlyForTheSameText)
{
    const StoredInstant usual(QStringLiteral("2025-03-04T09:15:02.000Z"));
    EXPECT_EQ(usual, StoredInstant(QStringLiteral("2025-03-04T09:15:02.000Z")));
    EXPECT_NE(usual, StoredInstant(QStringLiteral("2025-03-04T09:15:02Z"))); // the same instant, another text
    EXPECT_NE(StoredInstant(), StoredInstant(QStringLiteral("1970-01-01T00:00:00.000Z")));
    EXPECT_EQ(StoredInstant(), StoredInstant(QString()));
}

TEST(StoredInstant, OrdersByInstantAndByTextWhenOneDoesNotRead)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"2025-03-04T09:15:02.114Z", "2025-03-04T09:15:02.115Z", -1},
        {"2025-03-04T09:15:02Z", "2025-03-04T09:15:01.500Z", 1}, // text order would say the opposite
        {"2025-03-04T10:15:02+01:00", "2025-03-04T09:15:02.000Z", 0},
        {"garbage", "2025-03-04T09:15:02.000Z", 1}, // 'g' > '2'
    };
    for (const Case& c : cases) {
        const int got = compareInstants(StoredInstant(QString::fromLatin1(c.a)),
                                        StoredInstant(QString::fromLatin1(c.b)), QTimeZone::utc());
        // Folds the result to its sign, since its size is not part of the check: 5 gives 1 - 0 =
        // 1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

} // namespace
