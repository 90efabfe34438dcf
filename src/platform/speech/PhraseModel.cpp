#include "platform/speech/PhraseModel.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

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

// Grams and what is known of each, in one open-addressed table: a rebuild for a few
// hundred titles counts about a million grams.
template <typename Value> class GramTable
{
public:
    explicit GramTable(size_t expected = 64)
    {
        size_t capacity = 64;
        while (capacity < expected * 2)
            capacity *= 2;
        resize(capacity);
    }

    Value& operator[](Gram key)
    {
        if ((m_size + 1) * 2 > m_keys.size())
            resize(m_keys.size() * 2);
        size_t at = slot(key);
        if (m_keys[at] == empty) {
            m_keys[at] = key;
            m_values[at] = Value{};
            ++m_size;
        }
        return m_values[at];
    }
    Value value(Gram key) const
    {
        const size_t at = slot(key);
        return m_keys[at] == empty ? Value{} : m_values[at];
    }
    const Value* find(Gram key) const
    {
        const size_t at = slot(key);
        return m_keys[at] == empty ? nullptr : &m_values[at];
    }
    size_t size() const { return m_size; }

    template <typename Visit> void forEach(Visit visit)
    {
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] != empty)
                visit(m_keys[i], m_values[i]);
        }
    }
    std::vector<Gram> sortedKeys() const
    {
        std::vector<Gram> keys;
        keys.reserve(m_size);
        for (const Gram key : m_keys) {
            if (key != empty)
                keys.push_back(key);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

private:
    static constexpr Gram empty = ~Gram(0);

    size_t slot(Gram key) const
    {
        size_t at = size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift);
        while (m_keys[at] != empty && m_keys[at] != key)
            at = (at + 1) & (m_keys.size() - 1);
        return at;
    }
    void resize(size_t capacity)
    {
        std::vector<Gram> keys = std::exchange(m_keys, std::vector<Gram>(capacity, empty));
        std::vector<Value> values = std::exchange(m_values, std::vector<Value>(capacity));
        m_shift = 64 - std::countr_zero(capacity);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != empty) {
                const size_t at = slot(keys[i]);
                m_keys[at] = keys[i];
                m_values[at] = values[i];
            }
        }
    }

    std::vector<Gram> m_keys;
    std::vector<Value> m_values;
    size_t m_size = 0;
    int m_shift = 58;
};

struct ContextStats
{
    int followers = 0;    // how often a word follows the context
    double kept = 0;      // what its seen continuations keep
    double lowerSeen = 0; // what the next lower order gives those same words
};

const QString sentenceStart = QStringLiteral("<s>");
const QByteArray unknownWord = QByteArrayLiteral("<UNK>");
// How much less likely the phrase model makes its words after one it lacks (talk,
// or a new title's own words) than where nothing came before.
constexpr double unknownHistoryBackOff = 0.01;
const QString sentenceEnd = QStringLiteral("</s>");

void appendLog(QByteArray& text, double probability)
{
    char digits[32];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, std::log10(probability), std::chars_format::fixed, 6);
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

int PhraseModel::Corpus::id(const QString& word)
{
    auto it = m_ids.constFind(word);
    if (it == m_ids.constEnd()) {
        it = m_ids.insert(word, int(m_vocabulary.size()));
        m_vocabulary << word;
    }
    return *it;
}

QList<int> PhraseModel::Corpus::ids(const QStringList& words)
{
    QList<int> out;
    out.reserve(words.size());
    for (const QString& word : words)
        out << id(word);
    return out;
}

// Adds the parts as one sentence, unless it is empty or already there.
void PhraseModel::Corpus::addSentence(std::initializer_list<std::span<const int>> parts)
{
    const size_t begin = m_words.size();
    for (const std::span<const int>& part : parts)
        m_words.insert(m_words.end(), part.begin(), part.end());
    const std::span<const int> added(m_words.data() + begin, m_words.size() - begin);
    if (added.empty())
        return;
    if (size_t(sentenceCount() + 1) * 2 > m_slots.size()) {
        m_slots.assign(m_slots.size() * 2, 0);
        for (qsizetype i = 0; i < sentenceCount(); ++i) {
            size_t at = m_hashes[size_t(i)] & (m_slots.size() - 1);
            while (m_slots[at])
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = i + 1;
        }
    }
    const size_t hash = qHashRange(added.begin(), added.end());
    size_t at = hash & (m_slots.size() - 1);
    for (; m_slots[at]; at = (at + 1) & (m_slots.size() - 1)) {
        const qsizetype other = m_slots[at] - 1;
        const std::span<const int> words = sentence(other);
        if (m_hashes[size_t(other)] == hash && std::equal(words.begin(), words.end(), added.begin(), added.end())) {
            m_words.resize(begin);
            return;
        }
    }
    m_slots[at] = sentenceCount() + 1;
    m_hashes.push_back(hash);
    m_starts.push_back(qsizetype(m_words.size()));
}

PhraseModel::Corpus::Corpus(const QStringList& commands, const QStringList& contextualStrings)
{
    const auto isWordPart = [](QChar c) { return c == u'\'' || c.isLetterOrNumber() || c.isSurrogate(); };
    // Each string is split once; a command whose slot stands between separators is
    // filled by joining word lists, the same words splitting the filled text gives.
    QList<QList<int>> stringIds;
    stringIds.reserve(contextualStrings.size());
    QSet<QList<int>> distinct;
    for (const QString& text : contextualStrings) {
        stringIds << ids(spokenWords(text));
        if (!stringIds.last().isEmpty() && !distinct.contains(stringIds.last())) {
            distinct.insert(stringIds.last());
            m_strings << stringIds.last();
        }
    }
    const int the[] = {id(QStringLiteral("the"))};
    for (const QString& command : commands) {
        const qsizetype at = command.indexOf(slot);
        if (at < 0) {
            const QList<int> words = ids(spokenWords(command));
            if (!words.isEmpty())
                m_commands << Command{words, {}, false};
            addSentence({words});
            continue;
        }
        const QString before = command.left(at);
        const QString after = command.mid(at + slot.size());
        const bool separated = (before.isEmpty() || !isWordPart(before.back()))
                               && (after.isEmpty() || !isWordPart(after.front())) && !after.contains(slot);
        if (separated) {
            const Command made{ids(spokenWords(before)), ids(spokenWords(after)), true};
            m_commands << made;
            for (const QList<int>& string : std::as_const(stringIds)) {
                addSentence({made.head, string, made.tail});
                addSentence({made.head, the, string, made.tail});
            }
            continue;
        }
        for (const QString& text : contextualStrings) {
            QString filled = command;
            addSentence({ids(spokenWords(filled.replace(slot, text)))});
            filled = command;
            addSentence({ids(spokenWords(filled.replace(slot, QStringLiteral("the ") + text)))});
        }
    }
    for (const QList<int>& string : std::as_const(stringIds))
        addSentence({string});
    m_slots = {};
    m_hashes = {};
}

QList<QStringList> PhraseModel::Corpus::sentences() const
{
    QList<QStringList> out;
    out.reserve(sentenceCount());
    for (qsizetype i = 0; i < sentenceCount(); ++i) {
        QStringList words;
        for (const int word : sentence(i))
            words << m_vocabulary[word];
        out << words;
    }
    return out;
}

QByteArray PhraseModel::arpaTrigrams(const Corpus& corpus, const QStringList& keptWords, double discount)
{
    // The sentence marks first, then the corpus's words, then the kept words.
    constexpr int marks = 2;
    QList<QByteArray> spelled{' ' + sentenceStart.toUtf8(), ' ' + sentenceEnd.toUtf8()};
    for (const QString& word : corpus.vocabulary())
        spelled << ' ' + word.toUtf8();

    // Sentences share most of their grams: a few distinct ones for each word.
    const size_t vocabulary = size_t(corpus.vocabulary().size());
    std::array<GramTable<GramStats>, 3> grams{GramTable<GramStats>(vocabulary), GramTable<GramStats>(vocabulary * 8),
                                              GramTable<GramStats>(vocabulary * 16)};
    std::vector<int> words;
    long total = 0;
    for (qsizetype i = 0; i < corpus.sentenceCount(); ++i) {
        words.assign(1, 0);
        for (const int word : corpus.sentence(i))
            words.push_back(word + marks);
        words.push_back(1);
        total += qsizetype(words.size()) - 1; // the start is never predicted
        for (size_t end = 1; end <= words.size(); ++end) {
            Gram gram = 0;
            for (size_t order = 1; order <= 3 && order <= end; ++order) {
                gram |= Gram(words[end - order]) << (idBits * (order - 1));
                if (order == 1 && gram == 0)
                    continue;
                ++grams[order - 1][gram].count;
            }
        }
    }
    // Kept words share a ten-thousandth of the unigram mass.
    qsizetype kept = 0;
    const QSet<QString> inCorpus(corpus.vocabulary().begin(), corpus.vocabulary().end());
    for (const QString& word : keptWords) {
        if (!inCorpus.contains(word)) {
            grams[0][Gram(spelled.size())];
            spelled << ' ' + word.toUtf8();
            ++kept;
        }
    }
    const double keptShare = kept > 0 ? 1e-4 : 0;
    grams[0].forEach([&](Gram, GramStats& stats) {
        stats.probability =
            stats.count > 0 ? double(stats.count) / double(total) * (1 - keptShare) : keptShare / double(kept);
    });

    // For each context (unigrams and bigrams followed by a word): how often a word
    // follows it, the mass it keeps for the words seen after it, and what the next
    // lower order gives those same words.
    std::array<GramTable<ContextStats>, 2> contexts{GramTable<ContextStats>(grams[1].size()),
                                                    GramTable<ContextStats>(grams[2].size())};
    for (int order = 2; order <= 3; ++order)
        grams[order - 1].forEach(
            [&](Gram gram, GramStats& stats) { contexts[order - 2][prefix(gram)].followers += stats.count; });
    for (int order = 2; order <= 3; ++order) {
        grams[order - 1].forEach([&](Gram gram, GramStats& stats) {
            ContextStats& context = contexts[order - 2][prefix(gram)];
            stats.probability = (stats.count - discount) / context.followers;
            context.kept += stats.probability;
            context.lowerSeen += grams[order - 2].value(suffix(gram, order)).probability;
        });
    }

    QByteArray arpa;
    arpa.reserve(qsizetype(grams[0].size() + grams[1].size() + grams[2].size()) * 48);
    const auto line = [&](Gram gram, int order, bool withBackOff) {
        if (order == 1 && gram == 0)
            arpa += "-99";
        else
            appendLog(arpa, grams[order - 1].value(gram).probability);
        for (int i = order - 1; i >= 0; --i)
            arpa += spelled[int((gram >> (idBits * i)) & idMask)];
        if (withBackOff) {
            if (const ContextStats* context = contexts[order - 1].find(gram)) {
                arpa += ' ';
                appendLog(arpa, backOffWeight(context->kept, context->lowerSeen));
            }
        }
        arpa += '\n';
    };

    arpa += "\\data\\\n";
    arpa += "ngram 1=" + QByteArray::number(qsizetype(grams[0].size() + 2)) + '\n';
    arpa += "ngram 2=" + QByteArray::number(qsizetype(grams[1].size())) + '\n';
    arpa += "ngram 3=" + QByteArray::number(qsizetype(grams[2].size())) + "\n\n\\1-grams:\n";
    line(0, 1, true);
    // Words the model lacks read as this one: never said, and after it the model's
    // own words are far less likely than after a start ("my sister kotlin").
    arpa += "-99 " + unknownWord + ' ';
    appendLog(arpa, unknownHistoryBackOff);
    arpa += '\n';
    for (const Gram gram : grams[0].sortedKeys())
        line(gram, 1, true);
    arpa += "\n\\2-grams:\n";
    for (const Gram gram : grams[1].sortedKeys())
        line(gram, 2, true);
    arpa += "\n\\3-grams:\n";
    for (const Gram gram : grams[2].sortedKeys())
        line(gram, 3, false);
    arpa += "\n\\end\\\n";
    return arpa;
}

QByteArray PhraseModel::arpaUnigrams(const QStringList& words)
{
    QByteArray probability;
    appendLog(probability, 1.0 / double(words.size() + 1));
    probability += ' ';
    QByteArray arpa = "\\data\\\nngram 1=" + QByteArray::number(words.size() + 2) + "\n\n\\1-grams:\n-99 "
                      + sentenceStart.toUtf8() + '\n' + probability + sentenceEnd.toUtf8() + '\n';
    for (const QString& word : words)
        arpa += probability + word.toUtf8() + '\n';
    arpa += "\n\\end\\\n";
    return arpa;
}
