#pragma once

#include <QString>

namespace OneTimeCode {

constexpr int length = 6;

// Which characters a code field keeps.
enum class Keep {
    // "0" to "9" only: the onboarding's field. Other scripts' digits and
    // number-like signs are dropped.
    AsciiDigits,
    // Every character numeric in the Unicode sense (any script's digits,
    // fractions, circled and Han numerals...): the sign-in page's field.
    Numerals,
};

// What a code field keeps of a typed or pasted text: the allowed characters, in
// order, at most six user-perceived characters.
QString filtered(const QString& typed, Keep keep = Keep::AsciiDigits);

} // namespace OneTimeCode
