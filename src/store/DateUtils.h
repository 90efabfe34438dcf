#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>
#include <utility>

struct TimeEntry;

// Day keys ("yyyy-MM-dd"), ISO 8601 timestamps and durations in whole
// milliseconds. Whatever depends on the time zone takes it from the caller: the
// injected Clock's zone, so that a zone change while the app runs is honoured
// and every part of the app agrees on the day.

// ---- timestamps ----

// UTC with milliseconds and "Z", as in 2025-03-04T09:15:02.114Z.
QString isoTimestamp(const QDateTime& instant);
QString isoTimestampMs(qint64 msecsSinceEpoch);

// Strict reader, first success wins: ISO 8601 with fractional seconds and a zone;
// without fractional seconds, with a zone; "yyyy-MM-ddTHH:mm:ss.SSS" as local time.
std::optional<QDateTime> parseTimestamp(QStringView text, const QTimeZone& zone);
std::optional<qint64> parseTimestampMs(QStringView text, const QTimeZone& zone);
// Only a text that isoTimestampMs writes back exactly as it is (years 0001 to 9999).
std::optional<qint64> parseIsoTimestampMs(QStringView text);

// Orders two timestamps by the instants they name; text order only when one of
// them does not parse. Returns <0, 0 or >0.
int compareTimestamps(QStringView a, QStringView b, const QTimeZone& zone);

// Milliseconds of an entry: its durationMs when closed, else measured to its end or to `now`.
qint64 elapsedMs(const TimeEntry& entry, const QDateTime& now, const QTimeZone& zone);

// ---- day keys ----

QString dayKeyOf(const QDateTime& instant, const QTimeZone& zone);
QString dayKeyOf(qint64 msecsSinceEpoch, const QTimeZone& zone);
QString dayKeyOf(const QDate& day);
std::optional<QDate> parseDayKey(QStringView key);
// Day key of a timestamp, or its first ten characters when it does not parse.
QString dayKeyOfTimestamp(QStringView timestamp, const QTimeZone& zone);

QDateTime dateFromDayKey(const QString& key, const QTimeZone& zone); // start of the day; now when unreadable
qint64 startOfDayMs(const QDate& day, const QTimeZone& zone);        // first instant of the day (DST-safe)

// Period builders; an unreadable key stands for today in `zone`.
QString weekStartKey(const QString& key, const QTimeZone& zone);
QString weekEndKey(const QString& key, const QTimeZone& zone);
QString monthStartKey(const QString& key, const QTimeZone& zone);
QString monthEndKey(const QString& key, const QTimeZone& zone);
QString quarterStartKey(const QString& key, const QTimeZone& zone);
QString quarterEndKey(const QString& key, const QTimeZone& zone);
QString halfStartKey(const QString& key, const QTimeZone& zone);
QString halfEndKey(const QString& key, const QTimeZone& zone);
QString yearDayKey(const QString& key, int month, int day, const QTimeZone& zone);

// "day", "week", "month", "quarter", "half" or "year"; any other name gives two empty strings.
std::pair<QString, QString> periodBounds(const QString& period, const QString& key, const QTimeZone& zone);
std::pair<QString, QString> periodRange(const QString& period, const QString& key, int n, const QTimeZone& zone);

QDateTime startOfWeek(const QDateTime& instant, const QTimeZone& zone);
QString shiftDayKey(const QString& key, int days);

// ---- display ----

QString dayKeyLabel(const QString& key);                                    // "Mar 9"
QString formatTime(const QDateTime& instant, const QTimeZone& zone);        // "9:05 AM"
QString formatTimeSeconds(const QDateTime& instant, const QTimeZone& zone); // "9:05:07 AM"
QString formatDuration(qint64 ms);                                          // "7s", "4m 05s", "2h 03m 09s"
