#pragma once

#include "voice/VoiceCommandLog.h"

class VoiceAnalytics;

// Hands the voice engine's command records to the voice analytics, which makes
// each entry's id and timestamp itself.
class VoiceAnalyticsLog final : public VoiceCommandLog
{
public:
    explicit VoiceAnalyticsLog(VoiceAnalytics& analytics) : m_analytics(analytics) {}

    void record(const VoiceCommandRecord& record) override;

private:
    VoiceAnalytics& m_analytics;
};
