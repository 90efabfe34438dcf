#include "telemetry/VoiceAnalyticsLog.h"

#include "telemetry/VoiceAnalytics.h"

void VoiceAnalyticsLog::record(const VoiceCommandRecord& record)
{
    VoiceAnalytics::Entry entry;
    entry.transcript = record.transcript;
    entry.action = record.action;
    entry.taskTitle = record.taskTitle;
    entry.method = record.method;
    entry.confidence = record.confidence;
    entry.resolvedLocally = record.resolvedLocally;
    entry.llmFallback = record.llmFallback;
    entry.latencyMs = record.latencyMs;
    entry.transcribeMs = record.transcribeMs;
    entry.audioBytes = record.audioBytes;
    m_analytics.record(std::move(entry));
}
