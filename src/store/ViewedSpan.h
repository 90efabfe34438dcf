#pragma once

#include "store/DateUtils.h"
#include "store/StoredInstant.h"

#include <QString>
#include <QTimeZone>

// The viewed days and the zone as one text: lists made for another are made again.
inline QString viewKeyOf(const QString& first, const QString& last, const QTimeZone& zone)
{
    return first + QLatin1Char('/') + last + QLatin1Char('/') + QString::fromUtf8(zone.id());
}

// A span of days [first, last] (the viewed days, the days a pull speaks for) as
// instants, so that each record's day is found by one parse and two comparisons.
// A timestamp that does not parse falls back to its first ten characters,
// compared as text.
class ViewedSpan
{
public:
    ViewedSpan(const QString& first, const QString& last, const QTimeZone& zone)
        : m_first(first), m_last(last), m_zone(zone)
    {
        const auto a = parseDayKey(first);
        const auto b = parseDayKey(last);
        if (a && b) {
            m_lo = startOfDayMs(*a, zone);
            m_hi = startOfDayMs(b->addDays(1), zone);
            m_instants = true;
        }
    }

    bool contains(QStringView timestamp) const
    {
        if (const auto ms = parseTimestampMs(timestamp, m_zone)) {
            if (m_instants)
                return *ms >= m_lo && *ms < m_hi;
            const QString day = dayKeyOf(*ms, m_zone);
            return day >= m_first && day <= m_last;
        }
        const QStringView day = timestamp.left(10);
        return day.compare(m_first) >= 0 && day.compare(m_last) <= 0;
    }

    bool notBeforeFirst(QStringView timestamp) const
    {
        return notBeforeFirst(parseTimestampMs(timestamp, m_zone), timestamp);
    }
    bool notBeforeFirst(const StoredInstant& instant) const
    {
        const auto ms = instant.msecs(m_zone);
        return notBeforeFirst(ms, ms ? QString() : instant.text());
    }

    bool notAfterLast(QStringView timestamp) const
    {
        if (const auto ms = parseTimestampMs(timestamp, m_zone))
            return m_instants ? *ms < m_hi : QStringView(dayKeyOf(*ms, m_zone)).compare(m_last) <= 0;
        return timestamp.left(10).compare(m_last) <= 0;
    }

private:
    bool notBeforeFirst(std::optional<qint64> ms, QStringView text) const
    {
        if (ms)
            return m_instants ? *ms >= m_lo : QStringView(dayKeyOf(*ms, m_zone)).compare(m_first) >= 0;
        return text.left(10).compare(m_first) >= 0;
    }

    QString m_first, m_last;
    QTimeZone m_zone;
    qint64 m_lo = 0, m_hi = 0;
    bool m_instants = false;
};
