/*
 * Lays out a month as grid cells and tests days and months against a range. Instants are turned
 * into dates of the given zone before days are compared, so the same range can cover different
 * days in another zone.
 */
#include "ui/design/MonthGrid.h"

namespace MonthGrid {

QList<Cell> cells(QDate month, const QTimeZone& zone)
{
    const QDate first(month.year(), month.month(), 1);
    if (!month.isValid() || !first.isValid())
        return {};
    QList<Cell> out;
    // A month starting on a Saturday (6) gets five blanks, with ids -1 to -5.
    const int blanks = first.dayOfWeek() - 1; // Qt counts Monday 1 … Sunday 7
    for (int i = 1; i <= blanks; ++i)
        out.append({-i, std::nullopt, {}});
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        const QDateTime start = QDate(first.year(), first.month(), d).startOfDay(zone);
        // A date the zone skipped altogether has no valid start and gets no cell.
        if (start.isValid())
            out.append({d, d, start});
    }
    return out;
}

QDate stepMonth(QDate month, int step)
{
    return month.isValid() ? month.addMonths(step) : QDate();
}

bool canStep(QDate month, int step, const Range& range, const QTimeZone& zone)
{
    const QDate moved = stepMonth(month, step);
    if (!moved.isValid())
        return false;
    const QDate firstDay(moved.year(), moved.month(), 1);
    const QDate lastDay = firstDay.addMonths(1).addDays(-1);
    if (!lastDay.isValid())
        return false;
    // With a range from 10 March to 5 May, February fails here as its last day is before the 10th;
    // May passes below as the 1st is not after the 5th.
    if (lastDay.startOfDay(zone) < localDay(range.lower, zone).startOfDay(zone))
        return false;
    return firstDay.startOfDay(zone) <= localDay(range.upper, zone).startOfDay(zone);
}

QDateTime clamp(const QDateTime& date, const Range& range)
{
    if (date <= range.lower)
        return range.lower;
    if (date > range.upper)
        return range.upper;
    return date;
}

bool dayInRange(QDate day, const Range& range, const QTimeZone& zone)
{
    const QDateTime start = day.startOfDay(zone);
    return start >= localDay(range.lower, zone).startOfDay(zone)
           && start <= localDay(range.upper, zone).startOfDay(zone);
}

int wholeDaysBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& zone)
{
    const QDateTime a = from.toTimeZone(zone);
    const QDateTime b = to.toTimeZone(zone);
    // Monday 18:00 to Wednesday 09:00 is two dates apart, but Monday plus two days is past the
    // end, so the result is 1.
    int days = int(a.date().daysTo(b.date()));
    // Moving by calendar days keeps the wall-clock time across a DST change, so a
    // day counts once that time is reached, however many hours it took.
    if (days > 0 && a.addDays(days) > b)
        --days;
    else if (days < 0 && a.addDays(days) < b)
        ++days;
    return days;
}

bool todayInRange(const QDateTime& now, const Range& range, const QTimeZone& zone)
{
    // Counting towards zero gives slack: 23 hours past the upper bound is still 0 days.
    return wholeDaysBetween(now, range.upper, zone) >= 0 && wholeDaysBetween(range.lower, now, zone) >= 0;
}

} // namespace MonthGrid
