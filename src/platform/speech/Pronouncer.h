#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Pronunciations for words the recognizer's dictionary lacks: espeak-ng's phonemes
// (IPA) mapped onto the acoustic model's ARPAbet phone set, and the word read as
// it is written.
namespace Pronouncer {

// "ɹᵻpˈoːɹt" → "R IH P AO R T". Stress and length marks are dropped; a symbol with
// no counterpart is skipped. Empty when nothing maps.
QString ipaToArpabet(const QString& ipa);

// A name read letter by letter as written, vowels as most languages say them (how
// a product name the speaker has only seen is often said): "grafana" → "G R AA F
// AA N AA". Empty unless the word is plain ASCII letters.
QString asWritten(const QString& word);

// Every distinct ARPAbet pronunciation of each word: espeak-ng in the US, British
// and Caribbean accents (US first), then as written. A word with none is left out
// (no espeak-ng data and not plain letters). Each word is worked out once per
// process. Thread-safe (espeak-ng is not: calls are serialised).
QHash<QString, QStringList> pronunciations(const QStringList& words);

} // namespace Pronouncer
