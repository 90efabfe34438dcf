/*
 * Turns each voice set-up problem into the fixed sentence the user reads.
 */
#include "voice/VoiceErrorTexts.h"

using namespace Qt::StringLiterals;

namespace VoiceErrorTexts {

QString text(Hint hint)
{
    switch (hint) {
    case Hint::SpeechAtSetUp:
        return u"Speech recognition not set up. Install the English speech model (package pocketsphinx-en-us)."_s;
    case Hint::Speech:
        return u"Speech recognition not set up. Install the English speech model (package pocketsphinx-en-us), then try again."_s;
    case Hint::Microphone: return u"Microphone access denied. Enable it in Settings > Privacy > Microphone."_s;
    }
    return {};
}

QList<QString> all()
{
    // Written out by hand: an enumerator added to the switch above stays out of this list until it
    // is added here too.
    return {text(Hint::SpeechAtSetUp), text(Hint::Speech), text(Hint::Microphone)};
}

} // namespace VoiceErrorTexts
