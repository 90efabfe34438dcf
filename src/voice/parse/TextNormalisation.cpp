// Cleaning a transcript before and while it is classified and matched.
#include "store/TextUnits.h"
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/TextCase.h"

#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;
using namespace TextUnits;

namespace {

// `lower` begins with `prefix` and the prefix ends on a character boundary.
bool startsWithWhole(const QString& lower, const QString& prefix)
{
    // The boundary check rejects a prefix that ends inside a character, such as one followed by a
    // combining accent.
    return lower.startsWith(prefix) && isCharacterBoundary(lower, prefix.size());
}

bool endsWithWhole(const QString& lower, const QString& suffix)
{
    return lower.endsWith(suffix) && isCharacterBoundary(lower, lower.size() - suffix.size());
}

} // namespace

QString LocalVoiceParser::stripTrailingPunctuation(const QString& text)
{
    static const QString punctuation = u".,!?;:"_s;
    QString result = trimmedWhitespaceAndNewlines(text);
    while (!result.isEmpty()) {
        // A mark attached to the full stop makes it another character.
        const qsizetype last = lastCharacterStart(result);
        // A last character longer than one UTF-16 unit starts before `size() - 1`, so it is kept
        // even if its last unit looks like a mark.
        if (last != result.size() - 1 || !punctuation.contains(result.at(last)))
            break;
        result.chop(1);
    }
    // Trims again because the marks may have had a space before them: "done !" loses its mark,
    // then the space that is now at the end.
    return trimmedWhitespaceAndNewlines(result);
}

QString LocalVoiceParser::stripLeadingFillers(const QString& text)
{
    QStringList pieces = spacePieces(text);
    // Empty pieces would count as words in the scan below; without them the join also leaves one
    // space between words.
    pieces.removeAll(QString());
    qsizetype first = 0;
    // Stops at the first word that is not a filler, so fillers later in the sentence stay. Text
    // made only of fillers comes back empty.
    while (first < pieces.size() && fillerWords().contains(lowercased(pieces.at(first))))
        ++first;
    return pieces.mid(first).join(QLatin1Char(' '));
}

QStringList LocalVoiceParser::vocabularyTerms(const QString& vocabulary)
{
    QStringList terms;
    // Makes both separators one, so a single split serves: "Foo=bar; Baz, Qux" becomes "Foo=bar,
    // Baz, Qux" and yields the terms Foo, Baz and Qux.
    const QString joined = QString(vocabulary).replace(u"; "_s, u", "_s);
    for (const QString& rawPiece : joined.split(u", "_s)) {
        const QString piece = trimmedWhitespace(rawPiece);
        if (piece.startsWith(QLatin1Char('['))) // a project group's name
            continue;
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString term = trimmedWhitespace(eq < 0 ? piece : piece.left(eq));
        if (!term.isEmpty())
            terms.append(term);
    }
    return terms;
}

// Levenshtein distance over the values `scalars` gives, by dynamic programming row by row. With
// `lowerBoundWhenFarApart`, a length gap of 6 or more is returned without filling the table: at
// least that many insertions or deletions are needed, so the result may be below the true distance
// but never above it.
qsizetype LocalVoiceParser::editDistance(const QString& a, const QString& b, bool lowerBoundWhenFarApart)
{
    const QList<uint> s = scalars(a);
    const QList<uint> t = scalars(b);
    const qsizetype m = s.size();
    const qsizetype n = t.size();
    if (m == 0)
        return n;
    if (n == 0)
        return m;
    if (lowerBoundWhenFarApart && qAbs(m - n) >= 6)
        return qAbs(m - n);

    // Two rows of the table, kept in one buffer.
    std::vector<qsizetype> rows(2 * (n + 1));
    qsizetype* previous = rows.data();
    qsizetype* current = previous + n + 1;
    for (qsizetype j = 0; j <= n; ++j)
        previous[j] = j;
    const uint* sp = s.constData();
    const uint* tp = t.constData();
    for (qsizetype i = 1; i <= m; ++i) {
        current[0] = i;
        const uint si = sp[i - 1];
        for (qsizetype j = 1; j <= n; ++j) {
            // The diagonal cell costs a substitution, or nothing when the two values match; the
            // left and upper cells cost one insertion or deletion. For "tsk" and "task" the
            // cheapest path is one insertion, so the result is 1.
            const qsizetype substitution = previous[j - 1] + (si == tp[j - 1] ? 0 : 1);
            current[j] = std::min(substitution, std::min(current[j - 1], previous[j]) + 1);
        }
        // Swaps the pointers, not the contents. The row just filled is then `previous`, which is
        // why the answer is read from there after the loop.
        std::swap(previous, current);
    }
    return previous[n];
}

// Replaces misheard words with the vocabulary's own spelling in two passes: first single words
// close to a term, then a pair of neighbours that together are close to one. Command words are
// left alone in both, since changing one would change what the sentence asks for. When nothing
// changes, `text` itself is returned.
QString LocalVoiceParser::snapToVocabulary(const QString& text, const QString& vocabulary)
{
    const QStringList terms = vocabularyTerms(vocabulary);
    if (terms.isEmpty())
        return text;
    // Both lists run parallel to `terms`: index k means the same term in each of the three.
    QStringList lowerTerms;
    QList<qsizetype> termLengths;
    for (const QString& term : terms) {
        lowerTerms.append(lowercased(term));
        termLengths.append(characterCount(term));
    }

    QStringList words = spacePieces(text);
    bool changed = false;

    // Single words one or two edits away from a term.
    for (QString& word : words) {
        // In a two-letter word a single edit is already half of it, so nearly unrelated terms
        // would match.
        if (characterCount(word) < 3)
            continue;
        const QString lower = lowercased(word);
        if (commandWords().contains(lower))
            continue;
        for (qsizetype k = 0; k < terms.size(); ++k) {
            const qsizetype length = termLengths.at(k);
            if (length < 3 || lowerTerms.at(k) == lower)
                continue;
            const qsizetype d = editDistance(lower, lowerTerms.at(k));
            // Longer terms tolerate more: "canbun" is two edits from "kanban" and snaps to it,
            // while "dima", two edits from the four-letter "demo", stays. The first term in
            // vocabulary order that fits wins, even if a later one is closer.
            if ((length >= 5 && (d == 1 || d == 2)) || (length < 5 && d == 1)) {
                word = terms.at(k);
                changed = true;
                break;
            }
        }
    }

    if (words.size() < 2)
        return changed ? words.join(QLatin1Char(' ')) : text;

    // A term heard as two words.
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const QString w1 = lowercased(words.at(i));
        const QString w2 = lowercased(words.at(i + 1));
        if (commandWords().contains(w1) || commandWords().contains(w2) || characterCount(w1) < 3)
            continue;
        const QString joined = w1 + w2;
        for (qsizetype k = 0; k < terms.size(); ++k) {
            const QString& lowerTerm = lowerTerms.at(k);
            if (termLengths.at(k) < 4 || lowerTerm == w1 || lowerTerm == w2)
                continue;
            const qsizetype d = editDistance(joined, lowerTerm);
            // The pair must be nearer to the term than its second word is alone, or the first word
            // would be swallowed for nothing. For "kan ban" the joined text is 0 edits from
            // "kanban" and "ban" is 3, so the two become one word.
            if (d <= 2 && d < editDistance(w2, lowerTerm)) {
                words[i] = terms.at(k);
                words.removeAt(i + 1);
                return words.join(QLatin1Char(' '));
            }
        }
        // After a single-word replacement, the search ends with the first pair that was compared
        // with the terms; pairs passed over by the `continue` above do not count.
        if (changed)
            break;
    }
    return changed ? words.join(QLatin1Char(' ')) : text;
}

QString LocalVoiceParser::stripCommandPhrase(const QString& text)
{
    QString result = text;
    // Matching uses the lower-cased copy but cutting uses `text`, so what remains keeps its
    // capitals. The first phrase that fits ends the search, so where one phrase begins with
    // another, their order in the table decides.
    const QString lower = lowercased(text);
    for (const QString& phrase : commandPhrases()) {
        if (startsWithWhole(lower, phrase)) {
            result = dropFirstCharacters(text, phrase.size()); // the phrases are ASCII
            break;
        }
    }
    return stripTrailingFillers(result);
}

QString LocalVoiceParser::stripTrailingFillers(const QString& text)
{
    QString result = text;
    // A cut can expose another filler, so the table is searched again from its start until a whole
    // round finds none. Table entries must not be empty: one would match without shortening the
    // text.
    for (bool found = true; found;) {
        found = false;
        const QString currentLower = lowercased(result);
        for (const QString& filler : trailingFillers()) {
            if (endsWithWhole(currentLower, filler)) {
                result = dropLastCharacters(result, filler.size());
                found = true;
                break;
            }
        }
    }
    return trimmedWhitespaceAndNewlines(result);
}

std::optional<LocalVoiceParser::SaidLeadIn> LocalVoiceParser::readLeadIn(const QString& text)
{
    const QString lower = lowercased(text);
    for (const LeadIn& leadIn : leadIns()) {
        if (!startsWithWhole(lower, leadIn.before) || !endsWithWhole(lower, leadIn.after))
            continue;
        // Negative when the two parts overlap: with "mark " before and " as done" after, "mark as
        // done" gives 12 - 5 - 8 = -1. A lead-in that takes a title needs something between its
        // parts; one that does not must make up the whole text.
        const qsizetype rest = lower.size() - leadIn.before.size() - leadIn.after.size();
        if (leadIn.takesTitle() ? rest <= 0 : rest != 0)
            continue;
        // The lead-ins are ASCII: as long in the text as in the table.
        const QString title = dropLastCharacters(dropFirstCharacters(text, leadIn.before.size()), leadIn.after.size());
        return SaidLeadIn{leadIn.intent, trimmedWhitespaceAndNewlines(title)};
    }
    return std::nullopt;
}

// Drops at most one leading article and capitalises the first character; the other letters keep
// their case, so names inside a title survive.
QString LocalVoiceParser::cleanTitle(const QString& text)
{
    QString rest = text;
    const QString lower = lowercased(text);
    for (const QString& article : articles()) {
        if (startsWithWhole(lower, article)) {
            rest = dropFirstCharacters(text, article.size());
            break;
        }
    }
    if (rest.isEmpty())
        return rest;
    const QString first = firstCharacters(rest, 1);
    // Upper-casing can change the length ("ß" becomes "SS"), so the remainder is cut by the size
    // of the original character.
    return first.toUpper() + rest.mid(first.size());
}

bool LocalVoiceParser::isBareCommand(const QString& text)
{
    const QStringList words = alphanumericWords(text);
    // Also true for text without any words, as `all_of` holds on an empty range.
    return std::all_of(words.begin(), words.end(), [](const QString& word) { return referenceWords().contains(word); });
}

std::optional<qint64> LocalVoiceParser::taskNumber(const QString& text)
{
    const QStringList words = alphanumericWords(text);
    const auto& numbers = numberWords();
    // Looks at neighbouring words in both orders, number after "task" or before it, and takes the
    // first pair from the left. This comes before the digit pattern, so a number word wins when
    // the text has both.
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words.at(i) == u"task"_s && numbers.contains(words.at(i + 1)))
            return numbers.value(words.at(i + 1));
        if (words.at(i + 1) == u"task"_s && numbers.contains(words.at(i)))
            return numbers.value(words.at(i));
    }

    // Case-sensitive on purpose: "Task 3" is a title, not a reference.
    static const QRegularExpression pattern(taskNumberPattern(), QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(1);
    if (digits.isEmpty())
        return std::nullopt;
    // \d also matches other scripts' digits; only 0-9 read as a number.
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits and gives the largest qint64; with 8 the limit drops to
        // 922337203685477579 and the number is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool LocalVoiceParser::isPreviousReference(const QString& text)
{
    return previousPhrases().contains(letterWords(text).join(QLatin1Char(' ')));
}

QList<LocalVoiceParser::PreparedTask> LocalVoiceParser::prepareTasks(const QList<TaskInfo>& tasks)
{
    // Each title is lower-cased once here and kept beside its task, in the order of `tasks`, so
    // that matching need not repeat the work.
    QList<PreparedTask> prepared;
    prepared.reserve(tasks.size());
    for (const TaskInfo& task : tasks)
        prepared.append({task, lowercased(task.title)});
    return prepared;
}
