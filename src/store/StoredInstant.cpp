/*
 * Holds a timestamp as a number when parseIsoTimestampMs accepts it and as its text otherwise;
 * reading and comparing branch on which was kept.
 */
#include "store/StoredInstant.h"

#include "store/DateUtils.h"

StoredInstant::StoredInstant(const QString& text)
{
    if (const auto ms = parseIsoTimestampMs(text))
        m_msecs = *ms;
    else
        m_text = text;
}

QString StoredInstant::text() const
{
    return m_msecs == keptAsText ? m_text : isoTimestampMs(m_msecs);
}

std::optional<qint64> StoredInstant::msecs(const QTimeZone& zone) const
{
    if (m_msecs != keptAsText)
        return m_msecs;
    return parseTimestampMs(m_text, zone);
}

int compareInstants(const StoredInstant& a, const StoredInstant& b, const QTimeZone& zone)
{
    if (a.m_msecs != StoredInstant::keptAsText && b.m_msecs != StoredInstant::keptAsText)
        return a.m_msecs < b.m_msecs ? -1 : (a.m_msecs > b.m_msecs ? 1 : 0);
    // One kept text is enough to bring both sides back to text, where the zone counts.
    return compareTimestamps(a.text(), b.text(), zone);
}
