#pragma once

#include "voice/VoiceManager.h"

#include <QString>
#include <QtQml/qqml.h>

#include <optional>

// The voice engine's phase, which the views (the input bar, the voice pill) name
// in QML as VoiceManager.Idle, .Listening, .Transcribing and .Done.
using VoicePhase = VoiceManager::Phase;
struct VoiceManagerForeign
{
    Q_GADGET
    QML_FOREIGN(VoiceManager)
    QML_NAMED_ELEMENT(VoiceManager)
    QML_UNCREATABLE("made by the app")
};

// The line a running voice command shows: the live words or "Listening…", then
// "Transcribing…" until the feedback is known, then the feedback.
QString voiceStatusText(VoicePhase phase, const QString& transcript, const QString& doneText);
// The voice engine's error (it clears itself after a few seconds) is shown while
// it is set and no command runs.
bool voiceErrorShown(VoicePhase phase, const QString& error);
// The phase for a number from QML; none when it names no phase.
std::optional<VoicePhase> voicePhaseFrom(int value);
