#pragma once

#include <QString>

#include <optional>

// Pronunciations for words the recognizer's dictionary lacks: espeak-ng's phonemes
// (IPA) mapped onto the acoustic model's ARPAbet phone set.
namespace Pronouncer {

// "ɹᵻpˈoːɹt" → "R IH P AO R T". Stress and length marks are dropped; a symbol with
// no counterpart is skipped. Empty when nothing maps.
QString ipaToArpabet(const QString& ipa);

// The ARPAbet pronunciation of one word as espeak-ng (US English) says it; none when
// the library or its data is missing. Thread-safe (the library is not: calls are serialised).
std::optional<QString> pronounce(const QString& word);

} // namespace Pronouncer
