/*
 * Checks the calendar and timestamp helpers against fixed inputs and written-out results. Where a
 * helper depends on a time zone or on the current time, the test passes it in, so the machine's
 * own zone and clock are not consulted for it. Day keys are "yyyy-MM-dd" strings, and the tests
 * cover both how instants turn into keys and how keys turn into periods, shifts and labels. Most
 * tests also feed unreadable input, because the helpers answer it with a defined value: the text
 * itself, an empty pair, no value or zero.
 */
#include "store/DateUtils.h"
#include "store/Records.h"

#include <gtest/gtest.h>

namespace {

using Bounds = std::pair<QString, QString>;
// An unknown period is expected as b("", ""). QString compares null and empty as equal, so either
// kind of empty result matches.
Bounds b(const char* a, const char* z)
{
    return {QString::fromLatin1(a), QString::fromLatin1(z)};
}
const QTimeZone utc = QTimeZone::utc();

TEST(DateUtils, PeriodBounds)
{
    struct Case
    {
        const char* period;
        const char* key;
        Bounds expected;
    };
    // Both ends belong to the period and weeks run Monday to Sunday, so Sunday the 9th closes the
    // week begun on the 3rd while Monday the 10th opens the next. An unreadable key under "day"
    // comes back as both ends; an unknown period gives two empty strings.
    const Case cases[] = {
        {"week", "2025-03-09", b("2025-03-03", "2025-03-09")}, // Sunday
        {"week", "2025-03-10", b("2025-03-10", "2025-03-16")}, // Monday
        {"month", "2024-02-15", b("2024-02-01", "2024-02-29")},
        {"quarter", "2025-05-20", b("2025-04-01", "2025-06-30")},
        {"quarter", "2025-12-31", b("2025-10-01", "2025-12-31")},
        {"half", "2025-06-30", b("2025-01-01", "2025-06-30")},
        {"half", "2025-07-01", b("2025-07-01", "2025-12-31")},
        {"year", "2024-08-08", b("2024-01-01", "2024-12-31")},
        {"day", "not a key", b("not a key", "not a key")},
        {"fortnight", "2024-08-08", b("", "")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(periodBounds(QString::fromLatin1(c.period), QString::fromLatin1(c.key), utc), c.expected)
            << c.period << " " << c.key;
}

TEST(DateUtils, PeriodRange)
{
    // The offset counts whole periods. January 31st has no counterpart in February, and the result
    // must still be February rather than spill into March.
    EXPECT_EQ(periodRange(QStringLiteral("month"), QStringLiteral("2025-01-31"), 1, utc),
              b("2025-02-01", "2025-02-28"));
    EXPECT_EQ(periodRange(QStringLiteral("week"), QStringLiteral("2025-03-12"), -1, utc),
              b("2025-03-03", "2025-03-09"));
    EXPECT_EQ(periodRange(QStringLiteral("week"), QStringLiteral("2025-03-12"), 0, utc),
              periodBounds(QStringLiteral("week"), QStringLiteral("2025-03-12"), utc));
    // One quarter back from January crosses the year, giving October to December 2024.
    EXPECT_EQ(periodRange(QStringLiteral("quarter"), QStringLiteral("2025-01-15"), -1, utc),
              b("2024-10-01", "2024-12-31"));
    EXPECT_EQ(periodRange(QStringLiteral("year"), QStringLiteral("2024-02-29"), 1, utc), b("2025-01-01", "2025-12-31"));
    EXPECT_EQ(periodRange(QStringLiteral("eon"), QStringLiteral("2024-02-29"), 1, utc), b("", ""));
}

TEST(DateUtils, ShiftAndLabel)
{
    EXPECT_EQ(shiftDayKey(QStringLiteral("2024-02-28"), 1), QStringLiteral("2024-02-29"));
    EXPECT_EQ(shiftDayKey(QStringLiteral("2024-03-01"), -1), QStringLiteral("2024-02-29"));
    // Month 13 makes this no date, so the key is returned unshifted.
    EXPECT_EQ(shiftDayKey(QStringLiteral("2024-13-01"), 1), QStringLiteral("2024-13-01"));
    EXPECT_EQ(dayKeyLabel(QStringLiteral("2025-03-09")), QStringLiteral("Mar 9"));
    EXPECT_EQ(dayKeyLabel(QStringLiteral("garbage")), QStringLiteral("garbage"));
}

TEST(DateUtils, ShiftingAcrossDaylightSavingStepsCalendarDays)
{
    const QTimeZone santiago("America/Santiago"); // local midnight is skipped when DST begins
    EXPECT_EQ(shiftDayKey(QStringLiteral("2024-09-07"), 1), QStringLiteral("2024-09-08"));
    EXPECT_EQ(shiftDayKey(QStringLiteral("2024-09-08"), 1), QStringLiteral("2024-09-09"));
    // The day whose midnight does not exist still begins at its first instant.
    const QDateTime start = dateFromDayKey(QStringLiteral("2024-09-08"), santiago);
    // The start is the exact boundary: it reads as the 8th, and one millisecond earlier is already
    // the 7th.
    EXPECT_EQ(dayKeyOf(start, santiago), QStringLiteral("2024-09-08"));
    EXPECT_EQ(dayKeyOf(start.addMSecs(-1), santiago), QStringLiteral("2024-09-07"));
}

TEST(DateUtils, FormatDuration)
{
    struct Case
    {
        qint64 ms;
        const char* text;
    };
    // Fractions of a second are cut toward zero, so 59,999 ms is 59s and -1,500 ms is -1s. Leading
    // zero units are dropped and the units after the first are padded to two digits. Hours do not
    // roll into days: 90,061 seconds is 25h 01m 01s.
    const Case cases[] = {
        {0, "0s"},
        {59'999, "59s"},
        {60'000, "1m 00s"},
        {3'599'999, "59m 59s"},
        {3'600'000, "1h 00m 00s"},
        {45'296'000, "12h 34m 56s"},
        {90'061'000, "25h 01m 01s"},
        {-1'500, "-1s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

TEST(DateUtils, ParseTimestamp)
{
    const QTimeZone berlin("Europe/Berlin");
    const qint64 base = QDateTime::fromString(QStringLiteral("2025-03-04T09:15:02Z"), Qt::ISODate).toMSecsSinceEpoch();
    struct Case
    {
        const char* text;
        std::optional<qint64> ms;
    };
    // With Z or an offset the fraction is optional and may have other lengths: .5 means 500 ms,
    // and .1149 is cut to 114 ms. The Berlin zone matters just for text carrying neither, where
    // 10:15 local is 09:15 UTC. A bare date, an impossible date, hour 24, a space for the T or
    // trailing text gives no value.
    const Case cases[] = {
        {"2025-03-04T09:15:02.114Z", base + 114},
        {"2025-03-04T09:15:02Z", base},
        {"2025-03-04T10:15:02+01:00", base},
        {"2025-03-04T10:15:02.5+01:00", base + 500},
        {"2025-03-04T09:15:02.1149Z", base + 114},
        {"2025-03-04T10:15:02.114", base + 114}, // local time (UTC+1 in March)
        {"2025-03-04", std::nullopt},
        {"2025-02-30T09:15:02Z", std::nullopt},
        {"2025-03-04T24:00:00Z", std::nullopt},
        {"2025-03-04 09:15:02Z", std::nullopt},
        {"2025-03-04T09:15:02.Z", std::nullopt},
        {"2025-03-04T09:15:02.11", std::nullopt}, // local form needs exactly three digits
        {"2025-03-04T09:15:02Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTimestampMs(QString::fromLatin1(c.text), berlin), c.ms) << c.text;
    }
    EXPECT_EQ(isoTimestampMs(base + 114), QStringLiteral("2025-03-04T09:15:02.114Z"));
}

TEST(DateUtils, TimestampsCompareByInstant)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"2025-03-04T09:15:02Z", "2025-03-04T09:15:02.500Z", -1}, // text order would say the opposite
        {"2025-03-04T10:15:02+01:00", "2025-03-04T09:15:02.000Z", 0},
        {"2025-03-04T10:15:03+01:00", "2025-03-04T09:15:02.000Z", 1},
        {"garbage", "2025-03-04T09:15:02Z", 1}, // text fallback: 'g' > '2'
    };
    for (const Case& c : cases) {
        const int got = compareTimestamps(QString::fromLatin1(c.a), QString::fromLatin1(c.b), utc);
        // Reduces the result to -1, 0 or 1, since the sign is what counts and not the size.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(DateUtils, ElapsedMs)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-04T09:16:32Z"), Qt::ISODate);
    TimeEntry open{QStringLiteral("E"), QStringLiteral("T"), QStringLiteral("2025-03-04T09:15:02.000Z"), {}, {}, {}};
    // No end yet, so the entry runs up to now: 09:15:02 to 09:16:32 is 90 seconds.
    EXPECT_EQ(elapsedMs(open, now, utc), 90'000);
    TimeEntry closed = open;
    closed.endedAt = QStringLiteral("2025-03-04T09:15:12Z");
    EXPECT_EQ(elapsedMs(closed, now, utc), 10'000);
    closed.durationMs = 1234; // the stored duration wins over the timestamps
    EXPECT_EQ(elapsedMs(closed, now, utc), 1234);
    TimeEntry backwards = open;
    backwards.endedAt = QStringLiteral("2025-03-04T09:15:00Z");
    // An end before the start gives a negative length; it is not clamped to zero.
    EXPECT_EQ(elapsedMs(backwards, now, utc), -2'000);
    TimeEntry unreadable = open;
    unreadable.startedAt = QStringLiteral("yesterday");
    EXPECT_EQ(elapsedMs(unreadable, now, utc), 0);
    TimeEntry badEnd = open;
    badEnd.endedAt = QStringLiteral("soon");
    // An unreadable end counts as no end, so the entry runs up to now, whereas an unreadable start
    // gives 0.
    EXPECT_EQ(elapsedMs(badEnd, now, utc), 90'000);
}

TEST(DateUtils, StartOfWeekKeepsTimeOfDay)
{
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime sunday(QDate(2025, 3, 9), QTime(18, 30), berlin);
    // Converted back to Berlin so that date() and time() below read local values, whichever zone
    // the result is expressed in.
    const QDateTime monday = startOfWeek(sunday, berlin).toTimeZone(berlin);
    EXPECT_EQ(monday.date(), QDate(2025, 3, 3));
    EXPECT_EQ(monday.time(), QTime(18, 30));
}

TEST(DateUtils, DayKeysFollowTheGivenZone)
{
    const QDateTime instant = QDateTime::fromString(QStringLiteral("2025-03-04T23:30:00Z"), Qt::ISODate);
    EXPECT_EQ(dayKeyOf(instant, utc), QStringLiteral("2025-03-04"));
    // 23:30 UTC is 08:30 the next morning in Tokyo.
    EXPECT_EQ(dayKeyOf(instant, QTimeZone("Asia/Tokyo")), QStringLiteral("2025-03-05"));
}

} // namespace
