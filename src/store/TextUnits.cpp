/*
 * Measures, trims, cuts and splits QString text by grapheme cluster or by code point, while
 * offsets and sizes stay in UTF-16 units. The character functions first try isPlainAscii, where
 * one unit is one character, and otherwise step a QTextBoundaryFinder, which returns -1 once it
 * can go no further. Trimming and word splitting share one template each, given a predicate that
 * decides which characters count.
 */
#include "store/TextUnits.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextUnits {

namespace {

// Printable ASCII forms one character per UTF-16 unit: the common case skips the
// boundary finder.
bool isPlainAscii(const QString& text)
{
    // Control characters are left out because a carriage return with a line feed is one grapheme
    // of two units. An empty text passes too, so the callers' finder branches see at least one
    // unit.
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

template <typename Keep> QString trimmed(const QString& text, Keep isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The sets hold BMP characters only, so a surrogate is never trimmed.
    while (begin < end && isTrimmed(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool isLetter(char32_t c)
{
    return QChar::isLetter(c) || QChar::isMark(c);
}

// Collects the runs of code points that inWord accepts; start is -1 between runs. For "ab, c" the
// comma at 2 closes "ab", and the run begun at 4 is still open when the loop ends.
template <typename InWord> QStringList words(const QString& text, InWord inWord)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype pos = 0, next = 0; pos < text.size(); pos = next) {
        char32_t c = text.at(pos).unicode();
        next = pos + 1;
        // A pair is read as one code point and next then skips both units. A lone surrogate keeps
        // its own value, which is neither letter nor mark nor number, so it ends a run.
        if (QChar::isHighSurrogate(c) && next < text.size() && text.at(next).isLowSurrogate())
            c = QChar::surrogateToUcs4(text.at(pos), text.at(next++));
        if (inWord(c)) {
            if (start < 0)
                start = pos;
        } else if (start >= 0) {
            out.append(text.mid(start, pos - start));
            start = -1;
        }
    }
    if (start >= 0)
        out.append(text.mid(start));
    return out;
}

} // namespace

bool isWhitespace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(char32_t c)
{
    if ((c >= 0x0a && c <= 0x0d) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return c == U'\t'; // tab is a control character, yet white space
    }
}

bool isLineBreak(char32_t c)
{
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(QStringView text)
{
    // surrogates are never white space: a unit at a time is enough
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isWhitespaceOrNewline(c.unicode()); });
}

QString trimmedWhitespace(const QString& text)
{
    return trimmed(text, isWhitespace);
}

QString trimmedWhitespaceAndNewlines(const QString& text)
{
    return trimmed(text, isWhitespaceOrNewline);
}

qsizetype characterCount(const QString& text)
{
    if (isPlainAscii(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0, so each step that lands on a boundary ends one character.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isCharacterBoundary(const QString& text, qsizetype pos)
{
    if (pos <= 0 || pos >= text.size())
        return true;
    if (isPlainAscii(text))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    return finder.isAtBoundary();
}

QString dropFirstCharacters(const QString& text, qsizetype n)
{
    if (n <= 0)
        return text;
    if (isPlainAscii(text))
        return text.mid(qMin(n, text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Fewer than n characters: nothing is left.
        if (next < 0)
            return QString();
        pos = next;
    }
    return text.mid(pos);
}

QString dropLastCharacters(const QString& text, qsizetype n)
{
    if (n <= 0)
        return text;
    // A negative length would make left return the whole text, so dropping five of three
    // characters is held at 0.
    if (isPlainAscii(text))
        return text.left(qMax<qsizetype>(0, text.size() - n));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype pos = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype prev = finder.toPreviousBoundary();
        if (prev < 0)
            return QString();
        pos = prev;
    }
    return text.left(pos);
}

QString firstCharacters(const QString& text, qsizetype n)
{
    if (n <= 0)
        return QString();
    if (isPlainAscii(text))
        return text.left(n);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Running out early keeps the whole text, pos being its end by then.
        if (next < 0)
            break;
        pos = next;
    }
    return text.left(pos);
}

qsizetype lastCharacterStart(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (isPlainAscii(text))
        return text.size() - 1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    return qMax<qsizetype>(0, finder.toPreviousBoundary());
}

QStringList spacePieces(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

QStringList alphanumericWords(const QString& text)
{
    return words(text, [](char32_t c) { return isLetter(c) || QChar::isNumber(c); });
}

QStringList letterWords(const QString& text)
{
    return words(text, isLetter);
}

QList<uint> scalars(const QString& text)
{
    return text.toUcs4();
}

qsizetype scalarCount(const QString& text)
{
    // Starts from the unit count and takes one off for each surrogate pair: an "a" followed by one
    // emoji outside the BMP is 3 units, one pair, 2 scalars. Pairs cannot overlap, since no unit
    // is both a high and a low surrogate, and a lone one counts as a scalar.
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate())
            --count;
    }
    return count;
}

} // namespace TextUnits
