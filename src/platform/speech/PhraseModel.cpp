#include "platform/speech/PhraseModel.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Up to three word ids packed into one number, the first word in the highest
// bits: packed grams of one order sort as their word lists do.
using Gram = quint64;
constexpr int idBits = 21;
constexpr Gram idMask = (Gram(1) << idBits) - 1;

// The gram without its last word.
Gram prefix(Gram gram)
{
    return gram >> idBits;
}

// The gram of `order` words without its first word.
Gram suffix(Gram gram, int order)
{
    return gram & ((Gram(1) << (idBits * (order - 1))) - 1);
}

struct GramStats
{
    int count = 0;
    double probability = 0;
};

struct ContextStats
{
    int followers = 0;   // how often a word follows the context
    double kept = 0;      // what its seen continuations keep
    double lowerSeen = 0; // what the next lower order gives those same words
};

const QString sentenceStart = QStringLiteral("<s>");
const QString sentenceEnd = QStringLiteral("</s>");

void appendLog(QByteArray& text, double probability)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, std::log10(probability), std::chars_format::fixed, 6);
    text.append(digits, end.ptr - digits);
}

// The share of a context's continuations that a lower order must carry, over what
// that lower order gives to the words not seen after it.
double backOffWeight(double kept, double lowerSeen)
{
    return std::max(1.0 - kept, 1e-6) / std::max(1.0 - lowerSeen, 1e-6);
}

} // namespace

QStringList PhraseModel::spokenWords(const QString& text)
{
    // A hand-written scan: the phrase model splits thousands of filled commands on
    // every change of the task list.
    const QString lower = text.toLower();
    QStringList words;
    qsizetype start = -1;
    const auto close = [&](qsizetype end) {
        if (start < 0)
            return;
        qsizetype first = start;
        while (first < end && lower[first] == u'\'')
            ++first;
        qsizetype last = end;
        while (last > first && lower[last - 1] == u'\'')
            --last;
        if (last > first)
            words << lower.mid(first, last - first);
        start = -1;
    };
    qsizetype i = 0;
    while (i < lower.size()) {
        char32_t code = lower[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < lower.size() && lower[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(lower[i], lower[i + 1]);
            width = 2;
        }
        if (code == u'\'' || QChar::isLetterOrNumber(code)) {
            if (start < 0)
                start = i;
        } else {
            close(i);
        }
        i += width;
    }
    close(lower.size());
    return words;
}

QList<QStringList> PhraseModel::expectedSentences(const QStringList& commands, const QStringList& contextualStrings)
{
    QList<QStringList> sentences;
    QSet<QStringList> seen;
    const auto addWords = [&](const QStringList& words) {
        if (words.isEmpty())
            return;
        const auto size = seen.size();
        seen.insert(words);
        if (seen.size() != size)
            sentences << words;
    };
    const auto isWordPart = [](QChar c) { return c == u'\'' || c.isLetterOrNumber() || c.isSurrogate(); };
    // Each string is split once; a command whose slot stands between separators is
    // filled by joining word lists, the same words splitting the filled text gives.
    QList<QStringList> stringWords;
    QList<QStringList> theStringWords;
    for (const QString& text : contextualStrings) {
        stringWords << spokenWords(text);
        theStringWords << QStringList{QStringLiteral("the")} + stringWords.last();
    }
    for (const QString& command : commands) {
        const qsizetype at = command.indexOf(slot);
        if (at < 0) {
            addWords(spokenWords(command));
            continue;
        }
        const QString before = command.left(at);
        const QString after = command.mid(at + slot.size());
        const bool separated = (before.isEmpty() || !isWordPart(before.back()))
            && (after.isEmpty() || !isWordPart(after.front())) && !after.contains(slot);
        const QStringList head = spokenWords(before);
        const QStringList tail = spokenWords(after);
        for (qsizetype i = 0; i < contextualStrings.size(); ++i) {
            if (separated) {
                addWords(head + stringWords[i] + tail);
                addWords(head + theStringWords[i] + tail);
                continue;
            }
            QString filled = command;
            addWords(spokenWords(filled.replace(slot, contextualStrings[i])));
            filled = command;
            addWords(spokenWords(filled.replace(slot, QStringLiteral("the ") + contextualStrings[i])));
        }
    }
    for (const QStringList& words : std::as_const(stringWords))
        addWords(words);
    return sentences;
}

QByteArray PhraseModel::arpaTrigrams(const QList<QStringList>& sentences, double discount)
{
    QStringList vocabulary{sentenceStart, sentenceEnd};
    QHash<QString, int> ids{{sentenceStart, 0}, {sentenceEnd, 1}};
    std::array<QHash<Gram, GramStats>, 3> grams;       // by order - 1
    std::array<QHash<Gram, ContextStats>, 2> contexts; // unigrams and bigrams followed by a word
    for (auto& table : grams)
        table.reserve(sentences.size() * 4);
    for (auto& table : contexts)
        table.reserve(sentences.size() * 2);
    std::vector<int> words;
    long total = 0;
    for (const QStringList& sentence : sentences) {
        words.assign(1, 0);
        for (const QString& word : sentence) {
            auto it = ids.constFind(word);
            if (it == ids.constEnd()) {
                it = ids.insert(word, int(vocabulary.size()));
                vocabulary << word;
            }
            words.push_back(*it);
        }
        words.push_back(1);
        total += qsizetype(words.size()) - 1; // the start is never predicted
        for (size_t end = 1; end <= words.size(); ++end) {
            Gram gram = 0;
            for (size_t order = 1; order <= 3 && order <= end; ++order) {
                gram |= Gram(words[end - order]) << (idBits * (order - 1));
                if (order == 1 && gram == 0)
                    continue;
                ++grams[order - 1][gram].count;
                if (order > 1)
                    ++contexts[order - 2][prefix(gram)].followers;
            }
        }
    }

    for (GramStats& stats : grams[0])
        stats.probability = double(stats.count) / double(total);
    for (int order = 2; order <= 3; ++order) {
        for (auto it = grams[order - 1].begin(); it != grams[order - 1].end(); ++it)
            it->probability = (it->count - discount) / contexts[order - 2].value(prefix(it.key())).followers;
    }
    // For each context: the mass it keeps for seen words, and what the next lower
    // order gives those same words.
    for (int order = 2; order <= 3; ++order) {
        for (auto it = grams[order - 1].cbegin(); it != grams[order - 1].cend(); ++it) {
            ContextStats& context = contexts[order - 2][prefix(it.key())];
            context.kept += it->probability;
            context.lowerSeen += grams[order - 2].value(suffix(it.key(), order)).probability;
        }
    }
    QList<QByteArray> spelled;
    spelled.reserve(vocabulary.size());
    for (const QString& word : std::as_const(vocabulary))
        spelled << ' ' + word.toUtf8();
    QByteArray arpa;
    const auto line = [&](Gram gram, int order, bool withBackOff) {
        if (order == 1 && gram == 0)
            arpa += "-99";
        else
            appendLog(arpa, grams[order - 1].value(gram).probability);
        for (int i = order - 1; i >= 0; --i)
            arpa += spelled[int((gram >> (idBits * i)) & idMask)];
        if (withBackOff) {
            const auto it = contexts[order - 1].constFind(gram);
            if (it != contexts[order - 1].cend()) {
                arpa += ' ';
                appendLog(arpa, backOffWeight(it->kept, it->lowerSeen));
            }
        }
        arpa += '\n';
    };
    const auto sorted = [](const QHash<Gram, GramStats>& table) {
        std::vector<Gram> keys(table.keyBegin(), table.keyEnd());
        std::sort(keys.begin(), keys.end());
        return keys;
    };

    arpa += "\\data\\\n";
    arpa += "ngram 1=" + QByteArray::number(qsizetype(grams[0].size() + 1)) + '\n';
    arpa += "ngram 2=" + QByteArray::number(qsizetype(grams[1].size())) + '\n';
    arpa += "ngram 3=" + QByteArray::number(qsizetype(grams[2].size())) + "\n\n\\1-grams:\n";
    line(0, 1, true);
    for (const Gram gram : sorted(grams[0]))
        line(gram, 1, true);
    arpa += "\n\\2-grams:\n";
    for (const Gram gram : sorted(grams[1]))
        line(gram, 2, true);
    arpa += "\n\\3-grams:\n";
    for (const Gram gram : sorted(grams[2]))
        line(gram, 3, false);
    arpa += "\n\\end\\\n";
    return arpa;
}
