/*
 * Turns pasted text into terms with hints, and words the messages about lines left out or an
 * import refused. The text is tried as JSON first, and split into lines only when no JSON form
 * fits the whole of it. Both ways hand their candidates to one Reader, which trims, skips, counts
 * and stores them. A broken limit is recorded without stopping the reading, so the list may be cut
 * short while the count runs on: a caller asks whether the text is refused before using the terms.
 */
#include "store/BulkTerms.h"

#include "store/DictionaryManager.h"
#include "store/TextLimits.h"
#include "store/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <optional>

namespace {

// Narrows the view without copying, so the result points into the caller's text and must not
// outlive it.
template <typename Trimmed> QStringView trimmed(QStringView text, Trimmed isTrimmed)
{
    // The sets hold BMP characters only, so a surrogate is never trimmed.
    while (!text.isEmpty() && isTrimmed(text.front().unicode()))
        text = text.sliced(1);
    while (!text.isEmpty() && isTrimmed(text.back().unicode()))
        text.chop(1);
    return text;
}

QStringView trimmedWhiteSpace(QStringView text)
{
    return trimmed(text, TextUnits::isWhitespace);
}

QString number(qsizetype n)
{
    return BulkTerms::countText(n);
}

// A term and hint as the JSON holds them, before the trimming and checks in Reader::take.
struct Candidate
{
    QString term;
    QString hint;
};

// A JSON array of entry objects; one element that is not a readable entry fails it.
std::optional<QList<Candidate>> entryObjects(const QJsonDocument& doc)
{
    if (!doc.isArray())
        return std::nullopt;
    // An empty array leaves the loop with an empty list, which counts as success: "[]" is JSON
    // holding no terms, not a line of text.
    QList<Candidate> out;
    for (const QJsonValue& v : doc.array()) {
        const auto entry = v.isObject() ? DictionaryManager::fromJson(v.toObject()) : std::nullopt;
        if (!entry)
            return std::nullopt;
        out.append({entry->term, entry->hint});
    }
    return out;
}

std::optional<QList<Candidate>> arrayOfTexts(const QJsonDocument& doc)
{
    if (!doc.isArray())
        return std::nullopt;
    QList<Candidate> out;
    for (const QJsonValue& v : doc.array()) {
        // One element of another kind fails the whole array, so ["a", 1] fits no JSON form and
        // ends up as a single line of text.
        if (!v.isString())
            return std::nullopt;
        out.append({v.toString(), QString()});
    }
    return out;
}

std::optional<QList<Candidate>> objectOfTexts(const QJsonDocument& doc)
{
    if (!doc.isObject())
        return std::nullopt;
    QList<Candidate> out;
    // The object is kept in a variable because doc.object() returns a new one at each call, and
    // begin() and end() must belong to the same one. Its keys come out sorted, so item positions
    // follow that order.
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        out.append({it.key(), it.value().toString()});
    }
    return out;
}

// Only text that begins with a bracket or a brace can be a JSON array or object:
// any other is not handed to the JSON reader at all.
std::optional<QList<Candidate>> jsonCandidates(const QString& text)
{
    const QStringView start =
        trimmed(text, [](char16_t u) { return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r'; });
    if (start.isEmpty() || (start.front() != u'[' && start.front() != u'{'))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that merely starts like JSON, such as "[draft] plan", is not an error; returning
    // nothing sends it to the line reader.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (auto found = entryObjects(doc))
        return found;
    if (auto found = arrayOfTexts(doc))
        return found;
    return objectOfTexts(doc);
}

class Reader
{
public:
    // One candidate, found at line (or item) `position`.
    void take(QStringView term, QStringView hint, qsizetype position)
    {
        // Trimmed here as well, since a JSON string can hold line breaks at its ends. The hint is
        // taken as it comes; only readLines trims it beforehand.
        term = trimmed(term, TextUnits::isWhitespaceOrNewline);
        if (term.isEmpty())
            return;
        // A skipped candidate leaves before `found` grows, so it counts towards neither limit.
        if (hasUnusable(term) || hasUnusable(hint)) {
            ++out.skipped;
            return;
        }
        ++out.found;
        // Exactly `typedTextLimit` still passes. size() counts UTF-16 units, so a character
        // outside the BMP counts as two. The term is stored all the same.
        if (out.firstTooLong == 0 && (term.size() > typedTextLimit || hint.size() > typedTextLimit))
            out.firstTooLong = position;
        if (out.terms.size() < BulkTerms::maxTerms)
            out.terms.append({term.toString(), hint.toString()});
    }

    // One "term (hint)" per line; the last parenthesis holds the hint.
    void readLines(QStringView text)
    {
        qsizetype start = 0;
        qsizetype number = 0;
        // The extra step at i == text.size() closes a last line that has no line break after it.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !TextUnits::isLineBreak(text[i].unicode()))
                continue;
            const QStringView line = trimmedWhiteSpace(text.sliced(start, i - start));
            start = i + 1;
            // Blank lines are numbered too, so a refusal names the line by its place in the pasted
            // text.
            ++number;
            if (line.isEmpty())
                continue;
            const qsizetype open = line.lastIndexOf(u'(');
            // For "cat (pet)", open is 4 and the size 9, so the hint is the 9 - 4 - 2 = 3
            // characters from index 5. A line that opens with its last "(" has no term before it
            // and is taken whole.
            if (line.endsWith(u')') && open > 0) {
                const QStringView term = trimmedWhiteSpace(line.first(open));
                if (!term.isEmpty()) {
                    take(term, trimmedWhiteSpace(line.sliced(open + 1, line.size() - open - 2)), number);
                    continue;
                }
            }
            take(line, {}, number);
        }
    }

    BulkTerms out;
};

} // namespace

BulkTerms BulkTerms::read(const QString& text)
{
    Reader reader;
    if (const auto json = jsonCandidates(text)) {
        reader.out.fromLines = false;
        for (qsizetype i = 0; i < json->size(); ++i)
            reader.take(json->at(i).term, json->at(i).hint, i + 1);
    } else {
        reader.readLines(text);
    }
    // `out` is a member, not a local variable, so without std::move it would be copied.
    return std::move(reader.out);
}

QString BulkTerms::refusal() const
{
    // The count is checked first, so a text that breaks both limits is refused for its number of
    // terms.
    if (found > maxTerms)
        return QStringLiteral("This text holds %1 terms; one import takes at most %2.")
            .arg(number(found), number(maxTerms));
    if (firstTooLong > 0)
        return QStringLiteral("%1 %2 holds a term or hint longer than %3 characters, the most one may have.")
            .arg(fromLines ? QStringLiteral("Line") : QStringLiteral("Item"), number(firstTooLong),
                 number(typedTextLimit));
    return {};
}

QString BulkTerms::skippedText() const
{
    if (skipped == 0)
        return {};
    const QString what = fromLines ? QStringLiteral("line") : QStringLiteral("term");
    if (skipped == 1)
        return QStringLiteral("1 %1 was skipped: it held control characters or text that could not be read.").arg(what);
    return QStringLiteral("%1 %2s were skipped: they held control characters or text that could not be read.")
        .arg(number(skipped), what);
}

QString BulkTerms::countText(qsizetype n)
{
    // The locale is fixed, so 5000 reads "5,000" whatever the system's settings are.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(n));
}
