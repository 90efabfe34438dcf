#pragma once

#include <QString>

#include <optional>

// The voice engine's phase as the views mirror it (the input bar, the voice pill).
enum class VoicePhase { Idle, Listening, Transcribing, Done };

// The line a running voice command shows: the live words or "Listening…", then
// "Transcribing…" until the feedback is known, then the feedback.
QString voiceStatusText(VoicePhase phase, const QString& transcript, const QString& doneText);
// The voice engine's error (it clears itself after a few seconds) is shown while
// it is set and no command runs.
bool voiceErrorShown(VoicePhase phase, const QString& error);
// The phase for a number from QML; none when it names no phase.
std::optional<VoicePhase> voicePhaseFrom(int value);
