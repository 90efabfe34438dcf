#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Sentences rendered by a speech engine and heard by the app's recognizer, for
// tests that measure what it hears. Rendering and decoding are the slow part: one
// recognizer serves the whole process, and each test renders and decodes every
// sentence once, then asserts what it needs on the transcripts.
namespace HeardSpeech {

// One way of saying sentences.
struct Voice
{
    const char* name;
    const char* engine; // "flite" or "espeak-ng"
    const char* voice;
    int wordsPerMinute; // espeak-ng only; 0: its default rate
    bool fan;           // a laptop fan's hiss 20 dB under the speech
};

inline void PrintTo(const Voice& voice, std::ostream* out)
{
    *out << voice.name;
}

// Why a voice cannot be rendered here; empty when it can.
QString missingTools(const Voice& voice);

// The recognizer's final transcript of each sentence as `voice` says it, with
// `contextualStrings` given; empty where it heard no words. Empty list when a
// sentence could not be rendered.
QStringList hear(const Voice& voice, const QStringList& sentences, const QStringList& contextualStrings);

// The final transcript of each audio file.
QStringList hearFiles(const QStringList& files, const QStringList& contextualStrings);

// Word errors (substitutions, insertions, deletions) of `hypothesis` against `reference`.
int wordErrors(const QStringList& reference, const QStringList& hypothesis);

} // namespace HeardSpeech
