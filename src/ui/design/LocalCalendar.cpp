#include "ui/design/LocalCalendar.h"

#include "platform/Clock.h"

namespace {

// Qt has short and long date formats only; the medium one is the long one without
// its weekday and with the abbreviated month name.
QString mediumDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // the weekday ("dddd"), its comma or full stop and the blanks after it
    for (qsizetype at = format.indexOf(QLatin1String("dddd")); at >= 0;
         at = format.indexOf(QLatin1String("dddd"), at)) {
        qsizetype end = at + 4;
        if (end < format.size() && (format[end] == u',' || format[end] == u'.'))
            ++end;
        while (end < format.size() && format[end].isSpace())
            ++end;
        format.remove(at, end - at);
    }
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

LocalCalendar::LocalCalendar(Clock* clock, const QLocale& locale, QObject* parent)
    : QObject(parent), m_clock(clock), m_locale(locale), m_mediumFormat(mediumDateFormat(locale))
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
    return m_locale.toString(date.toTimeZone(zone()).date(), m_mediumFormat);
}

QString LocalCalendar::monthTitle(QDate month) const
{
    return m_locale.toString(month, QStringLiteral("MMMM yyyy"));
}
