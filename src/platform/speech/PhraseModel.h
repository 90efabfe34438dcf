#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The small language model that biases the recognizer towards what we expect to
// hear: the command phrases, each filled with every contextual string.
namespace PhraseModel {

// Where a command phrase takes a contextual string ("switch to {}").
inline constexpr QLatin1String slot{"{}"};

// The words a recognizer would write for `text`: lower case, split at anything but
// letters, digits and apostrophes.
QStringList spokenWords(const QString& text);

// Every command with a slot once per contextual string (also with "the" before it),
// every command without a slot, and each contextual string on its own; as word
// lists, without repeats, in a stable order.
QList<QStringList> expectedSentences(const QStringList& commands, const QStringList& contextualStrings);

// A back-off trigram model of the sentences in ARPA text form, with absolute
// discounting (`discount` taken from every seen count) and proper back-off weights.
QByteArray arpaTrigrams(const QList<QStringList>& sentences, double discount = 0.5);

} // namespace PhraseModel
