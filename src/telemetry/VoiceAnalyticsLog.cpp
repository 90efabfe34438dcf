/*
 * Forwards each record as a copy, which the analytics then stamps.
 */
#include "telemetry/VoiceAnalyticsLog.h"

#include "telemetry/VoiceAnalytics.h"

void VoiceAnalyticsLog::record(const VoiceCommandRecord& record)
{
    m_analytics.record(record);
}
