/*
 * Converts between timestamps, day keys, period bounds and display text. Strict readers turn text
 * into calendar fields, and integer arithmetic turns those into UTC milliseconds; a zone's rules
 * are needed only for local times and for finding the day of an instant. The period functions read
 * a key into a QDate, move it and write it back as a key, with today in place of an unreadable
 * one, while shiftDayKey and dayKeyLabel hand such a key back unchanged. No state is kept between
 * calls, but the fallbacks to today read the system clock.
 */
#include "store/DateUtils.h"

#include "store/Records.h"

#include <QLocale>

namespace {

// Accepts ASCII digits only, where QChar::isDigit would let in those of other scripts. The caller
// keeps `i` within the text.
inline int digitAt(QStringView s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    return (c >= u'0' && c <= u'9') ? int(c - u'0') : -1;
}

// Reads `len` ASCII digits at `pos`; false when any is not a digit.
bool readNumber(QStringView s, qsizetype pos, int len, int& out)
{
    // The length is checked here, so callers may ask for a position past the end. On any failure
    // `out` keeps its value.
    if (pos + len > s.size())
        return false;
    int n = 0;
    for (int i = 0; i < len; ++i) {
        const int d = digitAt(s, pos + i);
        if (d < 0)
            return false;
        n = n * 10 + d;
    }
    out = n;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 makes the division round down for
    // negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // March becomes month 0 and February month 11; (153 * month + 2) / 5 gives the days before
    // that month. For April, (153 + 2) / 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 shifts day 0 from 0000-03-01 to 1970-01-01. That date has era 4 and doe 135080, and
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + qint64(doe) - 719468;
}

struct Civil
{
    int year, month, day, hour, minute, second;
};

// "yyyy-MM-ddTHH:mm:ss", validated as a real date and time of day.
bool readCivil(QStringView s, Civil& c)
{
    // The size test comes first because the indexing relies on it. Text after the 19th character
    // is left for the caller to judge.
    if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return false;
    if (!readNumber(s, 0, 4, c.year) || !readNumber(s, 5, 2, c.month) || !readNumber(s, 8, 2, c.day)
        || !readNumber(s, 11, 2, c.hour) || !readNumber(s, 14, 2, c.minute) || !readNumber(s, 17, 2, c.second))
        return false;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be in range before it indexes monthDays. Lower bounds of the time fields need
    // no test, as readNumber yields no negative number.
    if (c.month < 1 || c.month > 12 || c.day < 1)
        return false;
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    // `leap` adds one day to February only: 2024-02-29 passes, 1900-02-29 does not.
    if (c.day > monthDays[c.month - 1] + (c.month == 2 && leap))
        return false;
    return c.hour <= 23 && c.minute <= 59 && c.second <= 59;
}

// "Z", "+HH:MM" or "+HHMM" (or "-"), filling the whole of `s`.
bool readZone(QStringView s, int& offsetSeconds)
{
    if (s == u"Z") {
        offsetSeconds = 0;
        return true;
    }
    // Also turns away an empty text before s[0] is read.
    if (s.size() != 6 && s.size() != 5)
        return false;
    const int sign = s[0] == u'+' ? 1 : s[0] == u'-' ? -1 : 0;
    if (!sign)
        return false;
    int hh = 0, mm = 0;
    if (!readNumber(s, 1, 2, hh))
        return false;
    if (s.size() == 6 ? (s[3] != u':' || !readNumber(s, 4, 2, mm)) : !readNumber(s, 3, 2, mm))
        return false;
    if (hh > 23 || mm > 59)
        return false;
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-0330" gives -12600.
    offsetSeconds = sign * (hh * 3600 + mm * 60);
    return true;
}

// Milliseconds from ".d{1,9}": the first three digits count, the rest are cut off.
bool readFraction(QStringView s, int minDigits, int maxDigits, int& ms, qsizetype& used)
{
    if (s.isEmpty() || s[0] != u'.')
        return false;
    qsizetype i = 1;
    int value = 0;
    while (i < s.size() && digitAt(s, i) >= 0) {
        // Later digits still advance `i`, so they count towards maxDigits and `used` but not
        // towards the value.
        if (i <= 3)
            value = value * 10 + digitAt(s, i);
        ++i;
    }
    const qsizetype digits = i - 1;
    if (digits < minDigits || digits > maxDigits)
        return false;
    // Pads short fractions to milliseconds: ".5" reads as 5 and becomes 500.
    for (qsizetype k = digits; k < 3; ++k)
        value *= 10;
    ms = value;
    // Includes the dot, so the zone, if there is one, starts at this index.
    used = i;
    return true;
}

qint64 utcMs(const Civil& c, int ms)
{
    // Takes the fields as UTC; a caller with a zone offset subtracts it afterwards. `days` is 64
    // bits wide, which keeps the multiplication from overflowing an int.
    const qint64 days = daysFromCivil(c.year, unsigned(c.month), unsigned(c.day));
    return ((days * 24 + c.hour) * 60 + c.minute) * 60000 + qint64(c.second) * 1000 + ms;
}

QDate todayIn(const QTimeZone& zone)
{
    return QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
}

// The day a key names, or today when it is unreadable (what dateFromDayKey falls back to).
QDate dayOrToday(const QString& key, const QTimeZone& zone)
{
    if (auto d = parseDayKey(key))
        return *d;
    return todayIn(zone);
}

QString twoDigits(qint64 n)
{
    // Only ever given non-negative values; "%02d" semantics.
    return n < 10 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}

} // namespace

QString isoTimestamp(const QDateTime& instant)
{
    return isoTimestampMs(instant.toMSecsSinceEpoch());
}

QString isoTimestampMs(qint64 msecsSinceEpoch)
{
    // Qt::UTC rather than QTimeZone::utc(), which makes a zone object on the heap at each call.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC);
    const QDate d = utc.date();
    const QTime t = utc.time();
    // Years 1 to 9999 give 24 characters, the length parseIsoTimestampMs insists on.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buf);
}

std::optional<qint64> parseTimestampMs(QStringView text, const QTimeZone& zone)
{
    Civil c{};
    if (!readCivil(text, c))
        return std::nullopt;
    const QStringView rest = text.mid(19);
    int offset = 0;

    // 1. fractional seconds and a zone
    int ms = 0;
    qsizetype used = 0;
    // An offset is how far local time is ahead of UTC, so it is subtracted: 10:00:00.5+02:00 names
    // 08:00:00.500Z.
    if (readFraction(rest, 1, 9, ms, used) && readZone(rest.mid(used), offset))
        return utcMs(c, ms) - qint64(offset) * 1000;
    // 2. a zone, no fraction
    if (readZone(rest, offset))
        return utcMs(c, 0) - qint64(offset) * 1000;
    // 3. local time with milliseconds
    if (readFraction(rest, 3, 3, ms, used) && used == rest.size()) {
        // With no offset in the text, the caller's zone decides the instant, so QDateTime applies
        // its rules.
        const QDateTime local(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, ms), zone);
        if (local.isValid())
            return local.toMSecsSinceEpoch();
    }
    // A time with neither zone nor milliseconds ends up here: after "2025-03-04T09:15:02" the rest
    // is empty, which no form accepts.
    return std::nullopt;
}

std::optional<qint64> parseIsoTimestampMs(QStringView text)
{
    Civil c{};
    int ms = 0;
    // The size test guards the indexing. Year 0 passes readCivil, so it is refused here.
    if (text.size() != 24 || text[19] != u'.' || text[23] != u'Z' || !readCivil(text, c) || c.year < 1
        || !readNumber(text, 20, 3, ms))
        return std::nullopt;
    return utcMs(c, ms);
}

std::optional<QDateTime> parseTimestamp(QStringView text, const QTimeZone& zone)
{
    if (auto ms = parseTimestampMs(text, zone))
        return QDateTime::fromMSecsSinceEpoch(*ms, QTimeZone::utc());
    return std::nullopt;
}

int compareTimestamps(QStringView a, QStringView b, const QTimeZone& zone)
{
    const auto ta = parseTimestampMs(a, zone);
    const auto tb = parseTimestampMs(b, zone);
    // Different spellings of one instant are equal: 10:00:00Z and 12:00:00+02:00 on the same day
    // give 0.
    if (ta && tb)
        return *ta < *tb ? -1 : (*ta > *tb ? 1 : 0);
    return a.compare(b);
}

qint64 elapsedMs(const TimeEntry& entry, const QDateTime& now, const QTimeZone& zone)
{
    // A stored duration counts only once the entry has ended; on an open entry it is ignored.
    if (entry.endedAt && entry.durationMs)
        return *entry.durationMs;
    const auto start = parseTimestampMs(entry.startedAt, zone);
    if (!start)
        return 0;
    if (entry.endedAt)
        if (auto end = parseTimestampMs(*entry.endedAt, zone))
            return *end - *start;
    // Reached by open entries and by those whose end does not parse.
    return now.toMSecsSinceEpoch() - *start;
}

QString dayKeyOf(const QDate& day)
{
    // Zero padding lets keys of years 1 to 9999 sort as text in date order.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day.year(), day.month(), day.day());
    return QString::fromLatin1(buf);
}

QString dayKeyOf(qint64 msecsSinceEpoch, const QTimeZone& zone)
{
    // The zone decides the day: 23:30Z on 4 March is already 5 March at +01:00.
    return dayKeyOf(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, zone).date());
}

QString dayKeyOf(const QDateTime& instant, const QTimeZone& zone)
{
    return dayKeyOf(instant.toMSecsSinceEpoch(), zone);
}

std::optional<QDate> parseDayKey(QStringView key)
{
    int y = 0, m = 0, d = 0;
    if (key.size() != 10 || key[4] != u'-' || key[7] != u'-' || !readNumber(key, 0, 4, y) || !readNumber(key, 5, 2, m)
        || !readNumber(key, 8, 2, d))
        return std::nullopt;
    // QDate turns away days that do not exist, such as 2025-02-30.
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString dayKeyOfTimestamp(QStringView timestamp, const QTimeZone& zone)
{
    if (auto ms = parseTimestampMs(timestamp, zone))
        return dayKeyOf(*ms, zone);
    // This text is not checked, so the result need not be a readable day key.
    return timestamp.left(10).toString();
}

qint64 startOfDayMs(const QDate& day, const QTimeZone& zone)
{
    return day.startOfDay(zone).toMSecsSinceEpoch();
}

QDateTime dateFromDayKey(const QString& key, const QTimeZone& zone)
{
    if (auto d = parseDayKey(key))
        return d->startOfDay(zone);
    // The current instant, not the start of today.
    return QDateTime::currentDateTimeUtc();
}

QString weekStartKey(const QString& key, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    // A Wednesday is day 3 and moves back two days: 2025-03-05 gives 2025-03-03.
    return dayKeyOf(d.addDays(1 - d.dayOfWeek())); // Qt: Monday 1 .. Sunday 7
}

QString weekEndKey(const QString& key, const QTimeZone& zone)
{
    // Only adds six days, so `key` has to be the week's first day already.
    return dayKeyOf(dayOrToday(key, zone).addDays(6));
}

QString monthStartKey(const QString& key, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    return dayKeyOf(QDate(d.year(), d.month(), 1));
}

QString monthEndKey(const QString& key, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    // Stepping back from the first of the next month finds the last day whatever the month's
    // length: February 2024 ends on the 29th.
    return dayKeyOf(QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1));
}

QString quarterStartKey(const QString& key, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    // Integer division groups the months by three: for May, (4 / 3) * 3 + 1 = 4, so April.
    return dayKeyOf(QDate(d.year(), ((d.month() - 1) / 3) * 3 + 1, 1));
}

QString quarterEndKey(const QString& key, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    return dayKeyOf(QDate(d.year(), ((d.month() - 1) / 3) * 3 + 1, 1).addMonths(3).addDays(-1));
}

QString halfStartKey(const QString& key, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    return dayKeyOf(QDate(d.year(), d.month() < 7 ? 1 : 7, 1));
}

QString halfEndKey(const QString& key, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    return dayKeyOf(QDate(d.year(), d.month() < 7 ? 1 : 7, 1).addMonths(6).addDays(-1));
}

QString yearDayKey(const QString& key, int month, int day, const QTimeZone& zone)
{
    const QDate date(dayOrToday(key, zone).year(), month, day);
    // February 29 in an ordinary year is not valid and gives today instead.
    return dayKeyOf(date.isValid() ? date : todayIn(zone));
}

std::pair<QString, QString> periodBounds(const QString& period, const QString& key, const QTimeZone& zone)
{
    // The key comes back as it is, even when unreadable; the other periods put today in its place.
    if (period == u"day")
        return {key, key};
    if (period == u"week") {
        const QString start = weekStartKey(key, zone);
        // The end is built from the start, as weekEndKey requires.
        return {start, weekEndKey(start, zone)};
    }
    if (period == u"month")
        return {monthStartKey(key, zone), monthEndKey(key, zone)};
    if (period == u"quarter")
        return {quarterStartKey(key, zone), quarterEndKey(key, zone)};
    if (period == u"half")
        return {halfStartKey(key, zone), halfEndKey(key, zone)};
    if (period == u"year")
        return {yearDayKey(key, 1, 1, zone), yearDayKey(key, 12, 31, zone)};
    return {};
}

std::pair<QString, QString> periodRange(const QString& period, const QString& key, int n, const QTimeZone& zone)
{
    const QDate d = dayOrToday(key, zone);
    QDate moved;
    if (period == u"day")
        moved = d.addDays(n);
    else if (period == u"week")
        moved = d.addDays(qint64(7) * n);
    else if (period == u"month")
        moved = d.addMonths(n);
    else if (period == u"quarter")
        moved = d.addMonths(3 * n);
    else if (period == u"half")
        moved = d.addMonths(6 * n);
    else if (period == u"year")
        moved = d.addYears(n);
    else
        return {};
    // The day is moved first and its bounds taken afterwards. addMonths shortens the day where
    // needed, so January 31 plus one month lands in February and gives February's bounds. A move
    // QDate cannot represent leaves the period where it was.
    return periodBounds(period, dayKeyOf(moved.isValid() ? moved : d), zone);
}

QDateTime startOfWeek(const QDateTime& instant, const QTimeZone& zone)
{
    const QDateTime local = instant.toTimeZone(zone);
    // Keeps the local time of day; only the date goes back to Monday.
    return local.addDays(1 - local.date().dayOfWeek());
}

QString shiftDayKey(const QString& key, int days)
{
    const auto d = parseDayKey(key);
    if (!d)
        return key;
    const QDate moved = d->addDays(days);
    return moved.isValid() ? dayKeyOf(moved) : key;
}

QString dayKeyLabel(const QString& key)
{
    const auto d = parseDayKey(key);
    // The C locale keeps month names English on any system.
    return d ? QLocale::c().toString(*d, QStringLiteral("MMM d")) : key;
}

QString formatTime(const QDateTime& instant, const QTimeZone& zone)
{
    return QLocale::c().toString(instant.toTimeZone(zone).time(), QStringLiteral("h:mm AP"));
}

QString formatTimeSeconds(const QDateTime& instant, const QTimeZone& zone)
{
    return QLocale::c().toString(instant.toTimeZone(zone).time(), QStringLiteral("h:mm:ss AP"));
}

QString formatDuration(qint64 ms)
{
    const qint64 s = ms / 1000;
    const qint64 r = s % 3600;
    const qint64 minutes = r / 60;
    const qint64 seconds = s % 60;
    // 245000 ms is 245 s, written "4m 05s"; 7389000 ms is 2 hours with r = 189, written "2h 03m
    // 09s". Milliseconds are cut off, so 59999 still reads "59s".
    if (ms < 3'600'000) {
        if (r < 60)
            return QString::number(seconds) + QLatin1Char('s');
        return QString::number(minutes) + QStringLiteral("m ") + twoDigits(seconds) + QLatin1Char('s');
    }
    return QString::number(ms / 3'600'000) + QStringLiteral("h ") + twoDigits(minutes) + QStringLiteral("m ")
           + twoDigits(seconds) + QLatin1Char('s');
}
