// Which existing task a spoken reference names.
#include "store/TextUnits.h"
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/SentenceVectors.h"
#include "voice/parse/TextCase.h"

using namespace Qt::StringLiterals;
using namespace TextUnits;

namespace {

constexpr double embeddingThreshold = 0.6;
constexpr double fuzzyThreshold = 0.7;

LocalVoiceParser::TaskMatchResult resultFor(const LocalVoiceParser::TaskInfo& task, double confidence,
                                            const QString& method)
{
    return {task.id, task.title, confidence, method};
}

bool isLastReference(const QString& q)
{
    return q == u"last task"_s || q == u"the last task"_s || q == u"last one"_s || q == u"the last one"_s
           || q == u"last"_s;
}

// A spoken title often comes with a determiner the title does not have
// ("switch to the quarterly report").
QString withoutLeadingDeterminer(const QString& q)
{
    for (const QString& determiner : LocalVoiceParser::determiners()) {
        if (q.startsWith(determiner) && q.size() > determiner.size() + 1 && q.at(determiner.size()) == u' ')
            return trimmedWhitespace(q.mid(determiner.size() + 1));
    }
    return q;
}

// A title said in part ("my inbox" for "Email inbox"): every word said, but for
// determiners and words that only point, is a word of one title and of no other.
// The more of the title is said, the surer: from just above 0.85 to 0.95.
std::optional<LocalVoiceParser::TaskMatchResult> titleInPart(const QString& q,
                                                             const QList<LocalVoiceParser::PreparedTask>& tasks)
{
    const auto nameWords = [](const QString& text) {
        QStringList words = alphanumericWords(text);
        words.removeIf([](const QString& word) {
            return LocalVoiceParser::determiners().contains(word) || LocalVoiceParser::referenceWords().contains(word);
        });
        words.removeDuplicates();
        return words;
    };
    const auto length = [](const QStringList& words) {
        qsizetype characters = 0;
        for (const QString& word : words)
            characters += characterCount(word);
        return characters;
    };
    const QStringList said = nameWords(q);
    const qsizetype saidLength = length(said);
    if (saidLength < 3)
        return std::nullopt;
    const LocalVoiceParser::PreparedTask* found = nullptr;
    double share = 0;
    for (const LocalVoiceParser::PreparedTask& task : tasks) {
        const QStringList words = nameWords(task.lower);
        if (!std::all_of(said.begin(), said.end(), [&](const QString& word) { return words.contains(word); }))
            continue;
        if (found)
            return std::nullopt; // two titles have those words: which one is not said
        found = &task;
        share = double(saidLength) / double(length(words));
    }
    if (!found)
        return std::nullopt;
    return resultFor(found->info, 0.85 + 0.1 * share, u"exact"_s);
}

} // namespace

std::optional<LocalVoiceParser::TaskMatchResult> LocalVoiceParser::matchTask(const QString& text,
                                                                             const QList<TaskInfo>& tasks,
                                                                             const QString& fallback, Names names) const
{
    if (tasks.isEmpty())
        return std::nullopt;
    const QString q = text.isEmpty() ? fallback : text;

    if (const std::optional<qint64> n = taskNumber(q); n && *n >= 1 && *n <= tasks.size())
        return resultFor(tasks.at(*n - 1), 0.95, u"position"_s);

    // "resume", "the previous task", "back to the last one": the task that ran
    // last, when the caller knows it; a task called "Resume" keeps its name.
    const bool bareResume = q == u"resume"_s;
    if (bareResume || isPreviousReference(q) || isLastReference(q)) {
        const auto ranLast = std::find_if(tasks.begin(), tasks.end(), [](const TaskInfo& t) { return t.ranLast; });
        const bool titled = bareResume && std::any_of(tasks.begin(), tasks.end(), [&](const TaskInfo& t) {
                                return lowercased(t.title) == q;
                            });
        if (ranLast != tasks.end() && !titled)
            return resultFor(*ranLast, 0.9, u"position"_s);
    }
    if (tasks.size() > 1 && isPreviousReference(q))
        return resultFor(tasks.at(1), 0.9, u"position"_s);
    if (isLastReference(q))
        return resultFor(tasks.last(), 0.9, u"position"_s);

    // Titles: equal, or one containing most of the other; tried on the reference
    // as said, then without a leading determiner.
    const QList<PreparedTask> prepared = prepareTasks(tasks);
    QList<qsizetype> lengths(prepared.size(), -1);
    const auto titleMatch = [&](const QString& query) -> std::optional<TaskMatchResult> {
        const qsizetype qLength = characterCount(query);
        struct Candidate
        {
            qsizetype index;
            double confidence;
        };
        QList<Candidate> candidates;
        for (qsizetype i = 0; i < prepared.size(); ++i) {
            const QString& lower = prepared.at(i).lower;
            if (lower == query) {
                candidates.append({i, 0.98});
            } else if (lower.contains(query)) {
                lengths[i] = characterCount(lower);
                const double ratio = double(qLength) / double(lengths[i]);
                if (ratio > 0.5)
                    candidates.append({i, ratio * 0.9});
            } else if (query.contains(lower)) {
                lengths[i] = characterCount(lower);
                const double ratio = double(lengths[i]) / double(qLength);
                if (ratio > 0.7)
                    candidates.append({i, ratio * 0.85});
            }
        }
        if (candidates.size() == 1) {
            const Candidate& only = candidates.first();
            return resultFor(tasks.at(only.index), only.confidence, u"exact"_s);
        }
        if (candidates.isEmpty())
            return std::nullopt;
        // The running task wins; otherwise the most confident, the earliest on a tie.
        const Candidate* chosen = nullptr;
        for (const Candidate& c : candidates) {
            if (tasks.at(c.index).isActive) {
                chosen = &c;
                break;
            }
        }
        if (!chosen) {
            chosen = &candidates.first();
            for (const Candidate& c : candidates) {
                if (c.confidence > chosen->confidence)
                    chosen = &c;
            }
        }
        return resultFor(tasks.at(chosen->index), chosen->confidence * 0.85, u"exact"_s);
    };
    std::optional<TaskMatchResult> byTitle = titleMatch(q);
    const QString bare = withoutLeadingDeterminer(q);
    if (bare != q && (!byTitle || byTitle->confidence < 0.98)) {
        const std::optional<TaskMatchResult> withoutDeterminer = titleMatch(bare);
        if (withoutDeterminer && (!byTitle || withoutDeterminer->confidence > byTitle->confidence))
            byTitle = withoutDeterminer;
    }
    if (names == Names::ExistingTask) {
        if (const auto inPart = titleInPart(q, prepared);
            inPart && (!byTitle || inPart->confidence > byTitle->confidence))
            byTitle = inPart;
    }
    if (byTitle)
        return byTitle;

    // Sentence vectors: a fresh one for the reference, cached ones for the titles.
    if (const std::optional<EmbeddingVector> qVector = m_vectors->compute(q)) {
        qsizetype best = -1;
        double bestScore = 0;
        for (qsizetype i = 0; i < prepared.size(); ++i) {
            const std::optional<EmbeddingVector> titleVector = m_vectors->cached(prepared.at(i).lower);
            if (!titleVector)
                continue;
            const double score = cosine(*qVector, *titleVector);
            if (score > embeddingThreshold && (best < 0 || score > bestScore)) {
                best = i;
                bestScore = score;
            }
        }
        if (best >= 0)
            return resultFor(tasks.at(best), bestScore, u"embedding"_s);
    }

    // Edit-distance likeness, on the full distance: the length difference alone
    // would let any phrase of about a long title's length match it.
    const auto fuzzyMatch = [&](const QString& query) -> std::optional<TaskMatchResult> {
        const qsizetype qLength = characterCount(query);
        const qsizetype qScalars = scalarCount(query);
        qsizetype best = -1;
        double bestLikeness = 0;
        for (qsizetype i = 0; i < prepared.size(); ++i) {
            const QString& lower = prepared.at(i).lower;
            if (lengths[i] < 0)
                lengths[i] = characterCount(lower);
            const qsizetype m = std::max(qLength, lengths[i]);
            if (m < 1)
                continue;
            // Skip the full distance when even its lower bound cannot beat the threshold or the best.
            const qsizetype lowerBound = qAbs(qScalars - scalarCount(lower));
            const double bar = best < 0 ? fuzzyThreshold : std::max(fuzzyThreshold, bestLikeness);
            if (1.0 - double(lowerBound) / double(m) <= bar)
                continue;
            const qsizetype d = editDistance(query, lower, /*lowerBoundWhenFarApart=*/false);
            const double likeness = 1.0 - double(d) / double(m);
            if (likeness > fuzzyThreshold && (best < 0 || likeness > bestLikeness)) {
                best = i;
                bestLikeness = likeness;
            }
        }
        if (best < 0)
            return std::nullopt;
        return resultFor(tasks.at(best), bestLikeness, u"fuzzy"_s);
    };
    std::optional<TaskMatchResult> likeness = fuzzyMatch(q);
    if (bare != q) {
        const std::optional<TaskMatchResult> withoutDeterminer = fuzzyMatch(bare);
        if (withoutDeterminer && (!likeness || withoutDeterminer->confidence > likeness->confidence))
            likeness = withoutDeterminer;
    }
    return likeness;
}
