#pragma once

#include <QList>
#include <QString>

// Error lines that send the user to the desktop's settings, in this desktop's
// words: speech recognition here needs its model installed (there is no
// permission to grant), and the microphone is enabled in Settings > Privacy.
namespace VoiceErrorTexts {

enum class Hint { SpeechAtSetUp, Speech, Microphone };

QString text(Hint hint);
// Every such text, for the check that none names another desktop's settings.
QList<QString> all();

} // namespace VoiceErrorTexts
