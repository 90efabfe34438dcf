#pragma once

#include <QString>

// What laying a text out costs the bulk import sheet's editor, which lays it out
// on the window's thread: all of it at a paste, and the line a key changes again
// at every key. Counted in plain characters: a printable ASCII character costs 1;
// a character (grapheme cluster) of another script, or with marks, a few; one
// drawn from a colour emoji font (a supplementary code point, a joiner, a
// variation selector, a dingbat) hundreds, as shaping and drawing it does; a line
// break a little.
namespace LayoutCost {

// The most the editor takes: 10,000 plain characters, in lines or in one, lay out
// well within the watchdog's 100 ms.
inline constexpr qsizetype budget = 10'000;

qsizetype of(QStringView text);
// The length of the longest start of `text` that costs at most `limit`; it ends
// at a character boundary.
qsizetype fittingLength(QStringView text, qsizetype limit);

} // namespace LayoutCost
