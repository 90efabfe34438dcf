#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>

// The day arithmetic of the date picker, on calendar days of one time zone (the
// injected clock's): a day starts at its first instant there, which is not
// always midnight and not always 24 hours after the day before.
namespace MonthGrid {

// A closed range of instants, lower not after upper.
struct Range
{
    QDateTime lower;
    QDateTime upper;
};

// One cell of a Monday-first month grid: a blank before the first day (id -1,
// -2, …; no day) or a day (id = day of the month, date = the day's first instant).
struct Cell
{
    int id = 0;
    std::optional<int> day;
    QDateTime date;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The blanks before the 1st (none for a Monday, six for a Sunday), then every day
// of the month; nothing after the last day. Empty for an invalid month.
QList<Cell> cells(QDate month, const QTimeZone& zone);

// The month `step` months from `month`, the day kept where the month has it and
// the last day otherwise; invalid when it cannot be computed.
QDate stepMonth(QDate month, int step);

// Whether the month `step` months away has at least one day inside the range.
bool canStep(QDate month, int step, const Range& range, const QTimeZone& zone);

// The lower bound for a date not after it, the upper for one after it, else the date.
QDateTime clamp(const QDateTime& date, const Range& range);

// A day may be picked when it starts neither before the start of the lower
// bound's day nor after the start of the upper bound's day.
bool dayInRange(QDate day, const Range& range, const QTimeZone& zone);

// Whole calendar days from `from` to `to`, counted towards zero: a day is whole
// when the same wall-clock time on the next day has been reached.
int wholeDaysBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& zone);

// Whether "today" can be picked: the current moment is no whole day after the
// upper bound and no whole day before the lower bound.
bool todayInRange(const QDateTime& now, const Range& range, const QTimeZone& zone);

inline QDate localDay(const QDateTime& instant, const QTimeZone& zone)
{
    return instant.toTimeZone(zone).date();
}

} // namespace MonthGrid
