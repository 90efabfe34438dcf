// The parse pipeline: clean the transcript, classify it, find the task it names
// and combine the three into one command by fixed rules.
#include "voice/parse/LocalVoiceParser.h"
#include "store/TextUnits.h"
#include "voice/parse/SentenceVectors.h"
#include "voice/parse/TextCase.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>

#include <malloc.h>

using namespace Qt::StringLiterals;
using namespace TextUnits;

namespace {

constexpr qsizetype maxNewTitleLength = 500;

const QRegularExpression& stopPhrase()
{
    static const QRegularExpression re(LocalVoiceParser::stopPhrasePattern(),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& donePhrase()
{
    static const QRegularExpression re(LocalVoiceParser::donePhrasePattern(),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// "mark X as done", "mark X done": the task is X.
const QRegularExpression& markDone()
{
    static const QRegularExpression re(uR"(^mark\s+(.+?)\s+(?:as\s+)?(?:done|finished|complete|completed)$)"_s,
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// What a command's words may name: a switch or a done a task that exists, a
// start (or words that say no command) any task, a new one too.
LocalVoiceParser::Names namesOf(VoiceAction intent)
{
    switch (intent) {
    case VoiceAction::Switch:
    case VoiceAction::Done: return LocalVoiceParser::Names::ExistingTask;
    case VoiceAction::Start:
    case VoiceAction::Stop:
    case VoiceAction::None: break;
    }
    return LocalVoiceParser::Names::AnyTask;
}

LocalVoiceParser::ParseResult result(VoiceAction action, std::optional<QString> taskId, const QString& title,
                                     double confidence, const QString& method)
{
    return {action, std::move(taskId), title, std::nullopt, confidence, method};
}

} // namespace

LocalVoiceParser::LocalVoiceParser(SentenceEmbeddingProvider embeddingProvider)
    : m_vectors(std::make_shared<SentenceVectors>(std::move(embeddingProvider)))
{
}

LocalVoiceParser::~LocalVoiceParser() = default;

void LocalVoiceParser::warmUp(QThreadPool* pool) const
{
    // The work item holds the state itself, so it may outlive this parser.
    (pool ? pool : QThreadPool::globalInstance())->start([vectors = m_vectors] {
        vectors->sampleVectors();
        vectors->release();
        // reading the model's files leaves a few MB of parsed text free in this
        // thread's heap; hand it back rather than keep it for the whole run
        malloc_trim(0);
    });
}

void LocalVoiceParser::waitForWarmUp() const
{
    m_vectors->sampleVectors();
}

LocalVoiceParser::ParseResult LocalVoiceParser::parse(const QString& transcript, const QList<TaskInfo>& tasks,
                                                      const QString& vocabulary) const
{
    const QString t = trimmedWhitespaceAndNewlines(transcript);
    if (t.isEmpty())
        return result(VoiceAction::Stop, std::nullopt, QString(), 1.0, u"empty"_s);
    // the encoder's weights stay in memory while a command is parsed, not after
    const auto handBack = qScopeGuard([this] { m_vectors->release(); });

    // Cleaning: a is the lower-cased form that is classified, b keeps the speaker's letter case.
    const QString n = stripTrailingPunctuation(t);
    QString a = stripLeadingFillers(lowercased(n));
    QString b = stripLeadingFillers(n);
    if (!vocabulary.isEmpty()) {
        a = lowercased(snapToVocabulary(a, vocabulary));
        b = snapToVocabulary(b, vocabulary);
    }

    // A lead-in says what is meant whole; the patterns are not asked.
    const std::optional<SaidLeadIn> leadIn = readLeadIn(stripTrailingFillers(a));
    if (leadIn && leadIn->intent == VoiceAction::Switch) { // back to the task that ran last
        for (const TaskInfo& task : tasks) {
            if (lowercased(task.title) == a) // a task called "Continue"
                return result(VoiceAction::Switch, task.id, task.title, 0.98, u"exact"_s);
        }
        const auto ranLast =
            std::find_if(tasks.begin(), tasks.end(), [](const TaskInfo& task) { return task.ranLast; });
        if (ranLast != tasks.end())
            return result(VoiceAction::Switch, ranLast->id, ranLast->title, 0.9, u"position"_s);
        return result(VoiceAction::Switch, std::nullopt, t, 0.2, u"none"_s);
    }

    // A lead-in's intent is as sure as a pattern's.
    const Intent intent =
        !leadIn ? classifyIntent(a) : Intent{leadIn->intent, patternConfidence(leadIn->intent), false};
    const double c = intent.confidence;

    if (intent.intent == VoiceAction::Stop) {
        // A task may be called what a stop command sounds like ("Break").
        for (const TaskInfo& task : tasks) {
            if (lowercased(task.title) == a)
                return result(VoiceAction::Switch, task.id, task.title, 0.98, u"exact"_s);
        }
        QString rest;
        if (stopPhrase().isValid() && stopPhrase().match(a).hasMatch())
            rest = trimmedWhitespace(QString(a).replace(stopPhrase(), QString()));
        if (rest.isEmpty() || isBareCommand(rest))
            return result(VoiceAction::Stop, std::nullopt, QString(), c, u"keyword"_s);
        const std::optional<TaskMatchResult> m = matchTask(rest, tasks, rest);
        if (!m || m->confidence < 0.85)
            return result(VoiceAction::Stop, std::nullopt, QString(), c, u"keyword"_s);
        // "stop X" while X runs is a plain stop; naming another task is likely a mishearing.
        const auto named =
            std::find_if(tasks.begin(), tasks.end(), [&](const TaskInfo& task) { return task.id == m->id; });
        if (named != tasks.end() && named->isActive)
            return result(VoiceAction::Stop, std::nullopt, QString(), 0.95, u"keyword"_s);
        return result(VoiceAction::Stop, std::nullopt, m->title, 0.4, u"keyword"_s);
    }

    // The title without its command phrase or lead-in, lower-cased and as said.
    QString a2 = leadIn ? leadIn->title : stripCommandPhrase(a);
    QString b2 = stripCommandPhrase(b);
    if (leadIn) {
        const std::optional<SaidLeadIn> asSaid = readLeadIn(stripTrailingFillers(b));
        b2 = asSaid ? asSaid->title : leadIn->title;
    }

    if (intent.intent == VoiceAction::Done) {
        if (const QRegularExpressionMatch mark = markDone().match(a2); mark.hasMatch()) {
            a2 = trimmedWhitespace(mark.captured(1));
            if (const QRegularExpressionMatch kept = markDone().match(b2); kept.hasMatch())
                b2 = trimmedWhitespace(kept.captured(1));
        }
        if (donePhrase().isValid())
            a2 = trimmedWhitespace(a2.replace(donePhrase(), QString()));
        if (isBareCommand(a2) && !taskNumber(a2) && !isPreviousReference(a2))
            return result(VoiceAction::Done, std::nullopt, QString(), intent.fromEmbedding ? c : 0.95, u"keyword"_s);
    }

    const Names names = leadIn ? Names::ExistingTask : namesOf(intent.intent);
    const std::optional<TaskMatchResult> m = matchTask(a2, tasks, a, names);
    const QString& titleSource = b2.isEmpty() ? b : b2;
    // The task the words name, taken as it was found.
    const auto named = [&](VoiceAction action) {
        const double confidence = intent.fromEmbedding ? std::min(m->confidence, c) : m->confidence;
        return result(action, m->id, m->title, confidence, m->method);
    };

    switch (intent.intent) {
    case VoiceAction::Start:
    case VoiceAction::None: {
        if (!m) {
            const QString title = firstCharacters(cleanTitle(titleSource), maxNewTitleLength);
            double confidence = 0.75;
            if (intent.intent == VoiceAction::None)
                confidence = characterCount(title) > 5 ? 0.55 : 0.3;
            return result(VoiceAction::Start, std::nullopt, title, confidence, u"keyword"_s);
        }
        if (m->confidence >= (intent.intent == VoiceAction::Start ? 0.8 : 0.85))
            return named(VoiceAction::Switch);
        // A weak likeness to an existing task: a new task is meant.
        return result(VoiceAction::Start, std::nullopt, cleanTitle(titleSource),
                      m->confidence >= 0.6 ? 0.45 : m->confidence, m->method);
    }
    case VoiceAction::Switch:
    case VoiceAction::Done:
        if (m)
            return named(intent.intent);
        break;
    case VoiceAction::Stop: break; // answered before the title was read
    }
    return result(intent.intent, std::nullopt, t, 0.2, u"none"_s);
}
