#include "platform/speech/PhraseModel.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

using Gram = std::vector<int>;

const QString sentenceStart = QStringLiteral("<s>");
const QString sentenceEnd = QStringLiteral("</s>");

QByteArray logText(double probability)
{
    return QByteArray::number(std::log10(probability), 'f', 6);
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
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}']+"));
    QStringList words;
    for (const QString& part : text.toLower().split(separators, Qt::SkipEmptyParts)) {
        QString word = part;
        while (word.startsWith(u'\''))
            word.remove(0, 1);
        while (word.endsWith(u'\''))
            word.chop(1);
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

QList<QStringList> PhraseModel::expectedSentences(const QStringList& commands, const QStringList& contextualStrings)
{
    QList<QStringList> sentences;
    QSet<QString> seen;
    const auto add = [&](const QString& text) {
        const QStringList words = spokenWords(text);
        const QString key = words.join(u' ');
        if (!words.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            sentences << words;
        }
    };
    for (const QString& command : commands) {
        if (!command.contains(slot)) {
            add(command);
            continue;
        }
        for (const QString& text : contextualStrings) {
            QString filled = command;
            add(filled.replace(slot, text));
            filled = command;
            add(filled.replace(slot, QStringLiteral("the ") + text));
        }
    }
    for (const QString& text : contextualStrings)
        add(text);
    return sentences;
}

QByteArray PhraseModel::arpaTrigrams(const QList<QStringList>& sentences, double discount)
{
    QStringList vocabulary{sentenceStart, sentenceEnd};
    QHash<QString, int> ids{{sentenceStart, 0}, {sentenceEnd, 1}};
    std::array<std::map<Gram, int>, 3> counts; // by order - 1
    std::map<Gram, int> contextTotals;         // how often each uni- or bigram is followed by a word
    for (const QStringList& sentence : sentences) {
        Gram words{0};
        for (const QString& word : sentence) {
            auto it = ids.constFind(word);
            if (it == ids.constEnd()) {
                it = ids.insert(word, int(vocabulary.size()));
                vocabulary << word;
            }
            words.push_back(*it);
        }
        words.push_back(1);
        for (size_t end = 1; end <= words.size(); ++end) {
            for (size_t order = 1; order <= 3 && order <= end; ++order) {
                const Gram gram(words.begin() + long(end - order), words.begin() + long(end));
                if (order == 1 && gram[0] == 0)
                    continue; // the start is never predicted
                ++counts[order - 1][gram];
                if (order > 1)
                    ++contextTotals[Gram(gram.begin(), gram.end() - 1)];
            }
        }
    }

    long total = 0;
    for (const auto& [gram, count] : counts[0])
        total += count;
    std::map<Gram, double> probability;
    for (const auto& [gram, count] : counts[0])
        probability[gram] = double(count) / double(total);
    for (int order = 2; order <= 3; ++order) {
        for (const auto& [gram, count] : counts[order - 1])
            probability[gram] = (count - discount) / contextTotals[Gram(gram.begin(), gram.end() - 1)];
    }
    // For each context: the mass it keeps for seen words, and what the next lower
    // order gives those same words.
    std::map<Gram, std::pair<double, double>> masses;
    for (int order = 2; order <= 3; ++order) {
        for (const auto& [gram, count] : counts[order - 1]) {
            auto& [kept, lowerSeen] = masses[Gram(gram.begin(), gram.end() - 1)];
            kept += probability[gram];
            lowerSeen += probability[Gram(gram.begin() + 1, gram.end())];
        }
    }
    const auto line = [&](const Gram& gram, double p, bool withBackOff) {
        QByteArray text = gram.size() == 1 && gram[0] == 0 ? QByteArray("-99") : logText(p);
        for (int id : gram)
            text += ' ' + vocabulary[id].toUtf8();
        if (withBackOff) {
            const auto it = masses.find(gram);
            if (it != masses.end())
                text += ' ' + logText(backOffWeight(it->second.first, it->second.second));
        }
        return text + '\n';
    };

    QByteArray arpa = "\\data\\\n";
    arpa += "ngram 1=" + QByteArray::number(qsizetype(counts[0].size() + 1)) + '\n';
    arpa += "ngram 2=" + QByteArray::number(qsizetype(counts[1].size())) + '\n';
    arpa += "ngram 3=" + QByteArray::number(qsizetype(counts[2].size())) + "\n\n\\1-grams:\n";
    arpa += line(Gram{0}, 0, true);
    for (const auto& [gram, count] : counts[0])
        arpa += line(gram, probability[gram], true);
    arpa += "\n\\2-grams:\n";
    for (const auto& [gram, count] : counts[1])
        arpa += line(gram, probability[gram], true);
    arpa += "\n\\3-grams:\n";
    for (const auto& [gram, count] : counts[2])
        arpa += line(gram, probability[gram], false);
    arpa += "\n\\end\\\n";
    return arpa;
}
