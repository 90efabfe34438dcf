/*
 * Pure rules, without state, that turn the voice phase and its texts into the line to show.
 */
#include "ui/voice/VoiceStatus.h"

QString voiceStatusText(VoicePhase phase, const QString& transcript, const QString& doneText)
{
    switch (phase) {
    case VoicePhase::Idle: return QString();
    case VoicePhase::Listening: return transcript.isEmpty() ? QStringLiteral("Listening…") : transcript;
    case VoicePhase::Transcribing: return doneText.isEmpty() ? QStringLiteral("Transcribing…") : doneText;
    case VoicePhase::Done: return doneText;
    }
    return QString();
}

bool voiceErrorShown(VoicePhase phase, const QString& error)
{
    return phase == VoicePhase::Idle && !error.isEmpty();
}

std::optional<VoicePhase> voicePhaseFrom(int value)
{
    // The range check relies on Idle being the lowest enumerator, Done the highest, and no gaps
    // lying between them.
    if (value < int(VoicePhase::Idle) || value > int(VoicePhase::Done))
        return std::nullopt;
    return VoicePhase(value);
}
