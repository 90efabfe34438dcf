#include "store/TextLimits.h"

#include "store/TextUnits.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Tab and the line breaks: white space in a one-line text.
bool isBreakOrTab(char16_t u)
{
    return u == u'\t' || TextUnits::isLineBreak(u);
}

bool opensEmbedding(char16_t u)
{
    return u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E; // LRE, RLE, LRO, RLO
}

bool opensIsolate(char16_t u)
{
    return u >= 0x2066 && u <= 0x2068; // LRI, RLI, FSI
}

constexpr char16_t popFormatting = 0x202C;
constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popIsolate = 0x2069;

bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return opensEmbedding(u) || opensIsolate(u) || u == popFormatting || u == popIsolate;
}

} // namespace

QString limitUtf16Length(const QString& text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(maxUnits);
    qsizetype cut = graphemes.isAtBoundary() ? maxUnits : graphemes.toPreviousBoundary();
    if (cut <= 0) {
        // One huge character (a letter with hundreds of combining marks): keep what
        // fits rather than nothing, still whole code points.
        cut = maxUnits;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
            --cut;
    }
    return text.left(cut);
}

bool isUnusableAt(QStringView text, qsizetype pos)
{
    const char16_t u = text[pos].unicode();
    if (u < 0x20)
        return !isBreakOrTab(u);
    if (u >= 0x7F && u <= 0x9F)
        return u != 0x85;
    if (u >= 0xFFFD)
        return true;
    if (QChar::isHighSurrogate(u))
        return pos + 1 >= text.size() || !text[pos + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(u))
        return pos == 0 || !text[pos - 1].isHighSurrogate();
    return false;
}

bool hasUnusable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isUnusableAt(text, i))
            return true;
    return false;
}

namespace {

// Unusable characters dropped, tabs and line breaks made spaces.
QString oneLine(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isUnusableAt(text, i))
            continue;
        kept.append(isBreakOrTab(text[i].unicode()) ? QChar(u' ') : text[i]);
    }
    return kept;
}

} // namespace

QString cleanTypedText(const QString& text, qsizetype maxUnits)
{
    // QString::trimmed removes exactly the Unicode white space and line breaks
    // (tab, U+000A-U+000D, U+0085, U+00A0 and the Zs, Zl, Zp categories).
    return limitUtf16Length(oneLine(text).trimmed(), maxUnits);
}

std::optional<QString> editedLine(const QString& typed, const QString& stored, qsizetype maxUnits)
{
    if (typed == stored)
        return std::nullopt;
    QString kept = cleanTypedText(typed, maxUnits);
    if (kept == stored)
        return std::nullopt;
    return kept;
}

QString shownLine(const QString& text)
{
    return bidiIsolated(oneLine(text).trimmed());
}

QString bidiIsolated(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), isBidiControl))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    out.append(QChar(firstStrongIsolate));
    QList<bool> open; // what the name opened, innermost last: true for an isolate
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == popFormatting) {
            // closes an embedding of the name's own, or nothing
            if (open.isEmpty() || open.last())
                continue;
            open.removeLast();
        } else if (u == popIsolate) {
            // would otherwise close the wrap itself
            if (!open.contains(true))
                continue;
            while (!open.takeLast()) {
            }
        } else if (opensEmbedding(u) || opensIsolate(u)) {
            open.append(opensIsolate(u));
        }
        out.append(c);
    }
    // The wrap's own closer ends the embeddings still open; isolates need theirs.
    for (bool isolate : std::as_const(open))
        if (isolate)
            out.append(QChar(popIsolate));
    out.append(QChar(popIsolate));
    return out;
}
