// Which command a cleaned, lower-cased transcript asks for: ordered patterns
// first, then the likeness of its sentence vector to the sample phrases.
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/SentenceVectors.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcParser, "pendro.parser", QtInfoMsg)

namespace {

constexpr double embeddingThreshold = 0.55;

struct PatternList
{
    VoiceAction intent = VoiceAction::None;
    double confidence = 0;
    QRegularExpression anyOf; // matches where any pattern of the list would
};

// Every pattern of a list gives the same intent, so one alternation per list
// answers exactly what walking the list would, in a fraction of the time.
QRegularExpression anyOf(const QStringList& sources)
{
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    QStringList valid;
    for (const QString& source : sources) {
        // Each source is compiled alone first: one broken pattern inside the alternation would
        // make the whole list invalid, and the command would then never match.
        const QRegularExpression single(source, options);
        if (single.isValid())
            valid.append(u"(?:"_s + source + u')');
        else
            qCWarning(lcParser) << "leaving out a pattern that does not compile:" << source << single.errorString();
    }
    // An empty alternation would match every text, so a list with no usable pattern becomes
    // "(?!)", which matches nothing.
    QRegularExpression combined(valid.isEmpty() ? u"(?!)"_s : valid.join(u'|'), options);
    combined.optimize();
    return combined;
}

const std::array<PatternList, std::size(LocalVoiceParser::patternOrder)>& patternLists()
{
    // Built on first use, once even when several threads parse at the same moment, and only read
    // afterwards.
    static const auto lists = [] {
        std::array<PatternList, std::size(LocalVoiceParser::patternOrder)> lists;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const VoiceAction command = LocalVoiceParser::patternOrder[i];
            lists[i] = {command, LocalVoiceParser::patternConfidence(command),
                        anyOf(LocalVoiceParser::patterns(command))};
        }
        return lists;
    }();
    return lists;
}

} // namespace

// Cosine similarity cut off at 0: (1, 0) and (1, 1) give 1 / sqrt(2), about 0.71, while opposite
// vectors give 0. Empty vectors or vectors of different lengths count as unlike, which also keeps
// b.at(i) in range.
double LocalVoiceParser::cosine(const EmbeddingVector& a, const EmbeddingVector& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double dot = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        dot += a.at(i) * b.at(i);
        aa += a.at(i) * a.at(i);
        bb += b.at(i) * b.at(i);
    }
    const double product = aa * bb;
    // Written as a negation so that a NaN product is caught here along with 0.
    if (!(product > 0))
        return 0;
    const double score = dot / std::sqrt(product);
    return score > 0 ? score : 0; // also turns NaN into 0
}

double LocalVoiceParser::patternConfidence(VoiceAction intent)
{
    switch (intent) {
    case VoiceAction::Stop: return 0.95;
    case VoiceAction::Done:
    case VoiceAction::Switch: return 0.85;
    case VoiceAction::Start:
    case VoiceAction::None: break;
    }
    return 0.8;
}

// The first list with a match decides, so a text that fits both a stop and a start pattern is a
// stop. Vectors are consulted only when no list matches; the flag then makes parse cap a named
// task's confidence at the score, so a match of 0.98 with a score of 0.6 yields 0.6.
LocalVoiceParser::Intent LocalVoiceParser::classifyIntent(const QString& text) const
{
    for (const PatternList& list : patternLists()) {
        if (list.anyOf.match(text).hasMatch())
            return {list.intent, list.confidence, false};
    }
    if (std::optional<IntentScore> byVectors = classifyByEmbedding(text))
        return {byVectors->intent, byVectors->score, true};
    // None is not an error: parse still looks for a task by these words and may start a new one.
    return {VoiceAction::None, 0.3, false};
}

std::optional<LocalVoiceParser::IntentScore> LocalVoiceParser::classifyByEmbedding(const QString& text) const
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<EmbeddingVector> vector = m_vectors->compute(text);
    if (!vector)
        return std::nullopt;

    std::optional<IntentScore> best;
    // The single closest phrase counts, not an average per intent.
    for (const auto& [intent, samples] : m_vectors->sampleVectors()) {
        for (const EmbeddingVector& sample : samples) {
            const double score = cosine(*vector, sample);
            // On equal scores the earlier intent and phrase keep their place.
            if (!best || score > best->score)
                best = IntentScore{intent, score};
        }
    }
    // The limit is inclusive: 0.55 is accepted, while 0.54 leaves the text without a command.
    if (best && best->score >= embeddingThreshold)
        return best;
    return std::nullopt;
}

std::optional<EmbeddingVector> LocalVoiceParser::vector(const QString& text) const
{
    return m_vectors->cached(text);
}
