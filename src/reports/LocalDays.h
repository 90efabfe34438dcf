#pragma once

#include "store/DateUtils.h"

#include <QDate>
#include <QTimeZone>

// The local day of an instant in one zone. The day found last is remembered with
// its bounds (from QDate::startOfDay, so a 23- or 25-hour day is measured as it
// is): entries come mostly in time order, and most lookups skip the zone rules.
class LocalDays
{
public:
    explicit LocalDays(const QTimeZone& zone) : m_zone(zone) {}

    const QDate& dayOf(qint64 ms)
    {
        if (ms < m_start || ms >= m_end) {
            m_day = QDateTime::fromMSecsSinceEpoch(ms, m_zone).date();
            m_key = dayKeyOf(m_day);
            m_start = startOfDayMs(m_day, m_zone);
            m_end = startOfDayMs(m_day.addDays(1), m_zone);
        }
        return m_day;
    }

    const QString& keyOf(qint64 ms)
    {
        dayOf(ms);
        return m_key;
    }

    // The wall-clock time of an instant. Within a day of 24 hours the offset does
    // not change, so the time is the span since midnight.
    QTime timeOf(qint64 ms)
    {
        dayOf(ms);
        if (m_end - m_start == 24 * 3600 * 1000)
            return QTime::fromMSecsSinceStartOfDay(int(ms - m_start));
        return QDateTime::fromMSecsSinceEpoch(ms, m_zone).time();
    }

    const QTimeZone& zone() const { return m_zone; }

private:
    QTimeZone m_zone;
    qint64 m_start = 1;
    qint64 m_end = 0;
    QDate m_day;
    QString m_key;
};
