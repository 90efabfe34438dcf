/*
 * Reduces typed or pasted text to a code of at most six characters. The text is walked by
 * user-perceived characters: Numerals keeps or drops each as a whole, while AsciiDigits picks the
 * digits out of it.
 */
#include "OneTimeCode.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A character counts by its first code point: "1" with a keycap mark is a numeral.
bool isNumeral(QStringView character)
{
    if (character.isEmpty())
        return false;
    const QChar lead = character.front();
    // Numerals beyond U+FFFF take two QChars, which must be joined before the lookup.
    const char32_t first =
        lead.isHighSurrogate() && character.size() > 1 ? QChar::surrogateToUcs4(lead, character[1]) : lead.unicode();
    return u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

QString OneTimeCode::filtered(const QString& typed, Keep keep)
{
    QString kept;
    int count = 0;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, typed);
    qsizetype start = 0;
    // toNextBoundary() returns -1 at the end, so end > start also stops the loop for empty text.
    for (qsizetype end = characters.toNextBoundary(); end > start && count < length;
         start = end, end = characters.toNextBoundary()) {
        const QStringView character = QStringView(typed).sliced(start, end - start);
        if (keep == Keep::Numerals) {
            if (isNumeral(character)) {
                kept += character;
                ++count;
            }
            continue;
        }
        // Marks joined to a digit are dropped here; "12a-3456789" gives "123456".
        for (const QChar c : character) {
            if (isAsciiDigit(c) && count < length) {
                kept += c;
                ++count;
            }
        }
    }
    return kept;
}
