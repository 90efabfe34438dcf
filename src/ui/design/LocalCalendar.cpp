#include "ui/design/LocalCalendar.h"

#include "platform/Clock.h"

LocalCalendar::LocalCalendar(Clock* clock, const QLocale& locale, QObject* parent)
    : QObject(parent), m_clock(clock), m_locale(locale)
{
}

QDateTime LocalCalendar::now() const
{
    return m_clock->now();
}

QTimeZone LocalCalendar::zone() const
{
    return m_clock->timeZone();
}

QString LocalCalendar::mediumDate(const QDateTime& date) const
{
    // the app's one way of writing a day, as its pages' labels ("Mar 3") are written
    return QLocale::c().toString(date.toTimeZone(zone()).date(), QStringLiteral("MMM d, yyyy"));
}

QString LocalCalendar::monthTitle(QDate month) const
{
    return m_locale.toString(month, QStringLiteral("MMMM yyyy"));
}
