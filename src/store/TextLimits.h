#pragma once

#include <QString>

// Cuts text to at most `maxUnits` UTF-16 code units by dropping whole characters
// (grapheme clusters) from its end, so the cut never splits a surrogate pair or
// leaves a combining mark without its base. When the last character alone is
// longer than the limit, the cut falls back to the last code-point boundary.
QString limitUtf16Length(const QString& text, qsizetype maxUnits);

// A typed or spoken task title: trimmed of white space and line breaks, at most 500 UTF-16 units.
QString cleanTaskTitle(const QString& title);
