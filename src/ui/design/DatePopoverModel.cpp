/*
 * Keeps the shown month and the keyboard's day apart from the chosen date, and derives the grid,
 * title and step states from them on each read. Every change goes out through the one changed()
 * signal, so all bound properties are read again together. open() sets month and focus from the
 * date, then step() and moveFocus() shift them. Picks end in select(), which only emits picked():
 * m_date stays as it is until setDate() is called.
 */
#include "ui/design/DatePopoverModel.h"

#include <QVariantMap>

using namespace MonthGrid;

DatePopoverModel::DatePopoverModel(QObject* parent) : QObject(parent) {}

void DatePopoverModel::setCalendar(LocalCalendar* calendar)
{
    m_calendar = calendar;
    // Only fills in a month when none is set, so a later calendar keeps the one on show. It runs
    // after m_calendar is stored because now() and zone() read from it.
    if (!m_displayMonth.isValid())
        m_displayMonth = localDay(now(), zone());
    Q_EMIT changed();
}

void DatePopoverModel::setDate(const QDateTime& date)
{
    m_date = date;
    Q_EMIT changed();
}

void DatePopoverModel::setLower(const QDateTime& lower)
{
    m_range.lower = lower;
    Q_EMIT changed();
}

void DatePopoverModel::setUpper(const QDateTime& upper)
{
    m_range.upper = upper;
    Q_EMIT changed();
}

QTimeZone DatePopoverModel::zone() const
{
    // The pointer turns null when the calendar is destroyed, and the system's zone then stands in.
    return m_calendar ? m_calendar->zone() : QTimeZone::systemTimeZone();
}

QDateTime DatePopoverModel::now() const
{
    return m_calendar ? m_calendar->now() : QDateTime::currentDateTimeUtc();
}

QList<Cell> DatePopoverModel::cells() const
{
    return MonthGrid::cells(m_displayMonth, zone());
}

QVariantList DatePopoverModel::cellsForView() const
{
    const QTimeZone z = zone();
    const QDate selected = localDay(m_date, z);
    const QDate today = localDay(now(), z);
    QVariantList out;
    for (const Cell& cell : cells()) {
        // A blank cell carries only id and blank; the other keys are missing from its map.
        QVariantMap m{{QStringLiteral("id"), cell.id}, {QStringLiteral("blank"), !cell.day}};
        if (cell.day) {
            const QDate day(m_displayMonth.year(), m_displayMonth.month(), *cell.day);
            m.insert(QStringLiteral("day"), *cell.day);
            m.insert(QStringLiteral("date"), cell.date);
            m.insert(QStringLiteral("selected"), day == selected);
            m.insert(QStringLiteral("today"), day == today);
            m.insert(QStringLiteral("inRange"), dayInRange(day, m_range, z));
            m.insert(QStringLiteral("focused"), day == m_focus);
        }
        out.append(m);
    }
    return out;
}

QString DatePopoverModel::title() const
{
    return m_calendar ? m_calendar->monthTitle(m_displayMonth) : QString();
}

bool DatePopoverModel::canStepBack() const
{
    return canStep(m_displayMonth, -1, m_range, zone());
}

bool DatePopoverModel::canStepForward() const
{
    return canStep(m_displayMonth, 1, m_range, zone());
}

bool DatePopoverModel::showsToday() const
{
    return todayInRange(now(), m_range, zone());
}

void DatePopoverModel::open()
{
    m_displayMonth = localDay(clamp(m_date, m_range), zone());
    m_focus = m_displayMonth;
    Q_EMIT changed();
}

void DatePopoverModel::step(int months)
{
    const QDate moved = stepMonth(m_displayMonth, months);
    if (!moved.isValid())
        return;
    m_displayMonth = moved;
    // The keyboard's day comes along, onto the nearest day that may be picked.
    const QDate first = localDay(m_range.lower, zone());
    const QDate last = localDay(m_range.upper, zone());
    // The focus can land outside the shown month: stepping to May with an upper bound of 20 April
    // leaves it on 20 April, and pickFocused() then does nothing.
    m_focus = moved < first ? first : (moved > last ? last : moved);
    Q_EMIT changed();
}

void DatePopoverModel::select(const QDateTime& date)
{
    Q_EMIT picked(clamp(date, m_range));
}

void DatePopoverModel::pickDay(int day)
{
    const QDate picked(m_displayMonth.year(), m_displayMonth.month(), day);
    // The start of the day may lie before the lower bound, and the clamp in select() mends that:
    // with a lower bound of 10 March 14:00, picking the 10th gives 14:00, not midnight.
    if (picked.isValid() && dayInRange(picked, m_range, zone()))
        select(picked.startOfDay(zone()));
}

void DatePopoverModel::pickToday()
{
    if (showsToday())
        select(now());
}

void DatePopoverModel::moveFocus(int days)
{
    const QDate target = m_focus.addDays(days);
    // A move past the range is refused whole, not shortened: from 28 March with an upper bound of
    // 31 March, 7 days on leaves the focus on the 28th. Before the focus is first set, the target
    // is invalid and nothing moves.
    if (!target.isValid() || !dayInRange(target, m_range, zone()))
        return;
    m_focus = target;
    if (target.year() != m_displayMonth.year() || target.month() != m_displayMonth.month())
        m_displayMonth = target;
    Q_EMIT changed();
}

void DatePopoverModel::pickFocused()
{
    if (m_focus.isValid() && m_focus.year() == m_displayMonth.year() && m_focus.month() == m_displayMonth.month())
        pickDay(m_focus.day());
}
