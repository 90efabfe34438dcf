#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

// The small language model that biases the recognizer towards what we expect to
// hear: the command phrases, each filled with every contextual string.
namespace PhraseModel {

// Where a command phrase takes a contextual string ("switch to {}").
inline constexpr QLatin1String slot{"{}"};

// The words a recognizer would write for `text`: lower case, split at anything but
// letters, digits and apostrophes.
QStringList spokenWords(const QString& text);

// The commands and strings as words, each word an id (its place in `vocabulary`),
// and the sentences they make: every command with a slot once per contextual string
// (also with "the" before it), every command without a slot, and each string on its
// own; without repeats, in a stable order. The phrase model and the command grammar
// are both made from it; it is made anew whenever the strings change, so it works
// on ids, not on lists of words.
class Corpus
{
public:
    // A command whose slot, if it has one, stands between words: `head`, a string,
    // `tail`. (A slot glued to a word fills as the text reads, and makes sentences only.)
    struct Command
    {
        QList<int> head;
        QList<int> tail;
        bool hasSlot = false;
    };

    Corpus(const QStringList& commands, const QStringList& contextualStrings);

    const QStringList& vocabulary() const { return m_vocabulary; }
    const QList<Command>& commands() const { return m_commands; }
    // Each string's words, each list once, in order; none empty.
    const QList<QList<int>>& strings() const { return m_strings; }

    qsizetype sentenceCount() const { return qsizetype(m_starts.size()) - 1; }
    std::span<const int> sentence(qsizetype i) const
    {
        return {m_words.data() + m_starts[size_t(i)], size_t(m_starts[size_t(i) + 1] - m_starts[size_t(i)])};
    }
    QList<QStringList> sentences() const;

private:
    int id(const QString& word);
    QList<int> ids(const QStringList& words);
    void addSentence(std::initializer_list<std::span<const int>> parts);

    QStringList m_vocabulary;
    QHash<QString, int> m_ids;
    QList<Command> m_commands;
    QList<QList<int>> m_strings;
    std::vector<int> m_words;           // the sentences one after another
    std::vector<qsizetype> m_starts{0}; // where each begins, and the end
    // The sentences by their words' hash, open-addressed: each slot a sentence's
    // place plus one (zero: empty).
    std::vector<qsizetype> m_slots = std::vector<qsizetype>(1024);
    std::vector<size_t> m_hashes; // each sentence's hash
};

// A back-off trigram model of the corpus's sentences in ARPA text form, with
// absolute discounting (`discount` taken from every seen count) and proper back-off
// weights. `keptWords` not in the sentences are in its vocabulary all the same, at a
// vanishing probability.
QByteArray arpaTrigrams(const Corpus& corpus, const QStringList& keptWords = {}, double discount = 0.5);

// A unigram model in ARPA text form that gives each word and the sentence end the
// same probability: a vocabulary to build a search over before its model is counted.
QByteArray arpaUnigrams(const QStringList& words);

} // namespace PhraseModel
