#pragma once

#include <QString>
#include <QStringView>

// What a voice command does. The raw value is its text on the wire: in the backend
// parser's answer, in the voice records and in their upload.
enum class VoiceAction { None, Start, Switch, Stop, Done };

// "none", "start", "switch", "stop" or "done".
QString rawValue(VoiceAction action);
// The action whose raw value is exactly `raw` (letter case included); None for any
// other text.
VoiceAction voiceActionFrom(QStringView raw);
