#pragma once

#include <QString>

namespace OneTimeCode {

constexpr int length = 6;

// What the code field keeps of a typed or pasted text: its ASCII digits, in
// order, at most six. Other scripts' digits and number-like signs are dropped.
QString filtered(const QString& typed);

} // namespace OneTimeCode
