#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Counting and cutting text the way a reader sees it. "Characters" are
// user-perceived characters (extended grapheme clusters); scalars are code points.
namespace TextUnits {

// Spaces and tabs (Unicode space separators and U+0009), no line breaks.
bool isWhitespace(char32_t c);
// Every Unicode separator plus U+000A to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isLineBreak(char32_t c);
// Nothing but white space and line breaks (or nothing at all).
bool isBlank(QStringView text);

QString trimmedWhitespace(const QString& text);
QString trimmedWhitespaceAndNewlines(const QString& text);

qsizetype characterCount(const QString& text);
// Whether a character boundary lies at UTF-16 offset `pos` (0 and the end always do).
bool isCharacterBoundary(const QString& text, qsizetype pos);
QString dropFirstCharacters(const QString& text, qsizetype n);
QString dropLastCharacters(const QString& text, qsizetype n);
QString firstCharacters(const QString& text, qsizetype n);
// The UTF-16 offset where the last character begins (0 for an empty text).
qsizetype lastCharacterStart(const QString& text);

// The text cut at every U+0020; two spaces in a row give an empty piece.
QStringList spacePieces(const QString& text);
// Maximal runs of letters or numbers (combining marks stay with their letter).
QStringList alphanumericWords(const QString& text);
// Maximal runs of letters only.
QStringList letterWords(const QString& text);

QList<uint> scalars(const QString& text);
qsizetype scalarCount(const QString& text);

} // namespace TextUnits
