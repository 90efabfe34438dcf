#pragma once

#include "embedding/SentenceEmbedding.h"
#include "voice/parse/VoiceAction.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SentenceVectors;

// The on-device parser: turns one spoken transcript and the store's tasks into a
// command (start, stop, done or switch), the task it names and a confidence.
//
// The word, phrase and pattern tables and the text operations are static: built
// once, immutable, usable from any thread. The sentence-vector state (embedding,
// sample vectors, title-vector cache) belongs to an instance, which the
// composition root creates once; any number of threads may parse at once.
class QThreadPool;

class LocalVoiceParser
{
public:
    struct TaskInfo
    {
        QString id;
        QString title;
        qint64 position = 0; // 1-based place in the store's list
        bool isActive = false;
        // The open task that ran last and does not run now: the one "resume" and
        // "the previous task" mean (and the resume shortcut picks).
        bool ranLast = false;
        friend bool operator==(const TaskInfo&, const TaskInfo&) = default;
    };

    struct PreparedTask
    {
        TaskInfo info;
        QString lower;
    };

    struct TaskMatchResult
    {
        QString id;
        QString title;
        double confidence = 0;
        QString method; // "position", "exact", "embedding", "fuzzy"
        friend bool operator==(const TaskMatchResult&, const TaskMatchResult&) = default;
    };

    struct ParseResult
    {
        VoiceAction action = VoiceAction::None; // start, stop, done or switch
        std::optional<QString> taskId;
        QString taskTitle;
        std::optional<QString> reason; // never set by this parser
        double confidence = 0;
        QString method; // "empty", "keyword", "exact", "position", "embedding", "fuzzy", "none"
        friend bool operator==(const ParseResult&, const ParseResult&) = default;
    };

    struct Intent
    {
        VoiceAction intent = VoiceAction::None; // None: no command recognised
        double confidence = 0;
        bool fromEmbedding = false;
        friend bool operator==(const Intent&, const Intent&) = default;
    };

    struct IntentScore
    {
        VoiceAction intent = VoiceAction::None;
        double score = 0;
    };

    // A way of saying a command that the patterns do not read as it is meant
    // ("carry on", "time for the report", "mark the report as finished"). A task's
    // title stands between `before` and `after`: a lead-in whose `before` ends in a
    // blank or whose `after` begins with one takes a title; one without is the whole
    // utterance.
    struct LeadIn
    {
        QString before; // lower case
        QString after;  // lower case
        // Start (the task it names, or a new one called so), Done, Stop, or Switch:
        // back to the task that ran last ("carry on"), as no lead-in names one to
        // switch to.
        VoiceAction intent = VoiceAction::None;
        bool takesTitle() const { return before.endsWith(u' ') || after.startsWith(u' '); }
    };

    // A lead-in as said, and the title it brings (empty for a whole utterance).
    struct SaidLeadIn
    {
        VoiceAction intent = VoiceAction::None;
        QString title;
    };

    // Without a provider the parser works as on a machine without a sentence embedding.
    explicit LocalVoiceParser(SentenceEmbeddingProvider embeddingProvider = {});
    ~LocalVoiceParser();
    // A copy shares the sentence-vector state: a parse handed to another thread holds
    // one, so it may outlive the parser it was made from.
    LocalVoiceParser(const LocalVoiceParser&) = default;
    LocalVoiceParser& operator=(const LocalVoiceParser&) = delete;

    // --- The pipeline ---
    ParseResult parse(const QString& transcript, const QList<TaskInfo>& tasks, const QString& vocabulary) const;
    // Returns at once; builds the sample vectors (and so the embedding) on a thread
    // of `pool` (Qt's global pool when none is given).
    void warmUp(QThreadPool* pool = nullptr) const;
    // Blocks until the sample vectors exist (for tests and benchmarks).
    void waitForWarmUp() const;

    // --- Intent classification and task matching ---
    Intent classifyIntent(const QString& text) const;
    // The confidence a pattern of the intent's list gives (a lead-in is as sure).
    static double patternConfidence(VoiceAction intent);
    std::optional<IntentScore> classifyByEmbedding(const QString& text) const;
    // A text's vector through the title-vector cache.
    std::optional<EmbeddingVector> vector(const QString& text) const;
    // What a reference may name: any task, a new one too; or a task that exists (as
    // a switch or a done means), which words of its title then name.
    enum class Names { AnyTask, ExistingTask };
    std::optional<TaskMatchResult> matchTask(const QString& text, const QList<TaskInfo>& tasks, const QString& fallback,
                                             Names names = Names::AnyTask) const;

    static double cosine(const EmbeddingVector& a, const EmbeddingVector& b);

    // --- Text operations ---
    static QString stripTrailingPunctuation(const QString& text);
    static QString stripLeadingFillers(const QString& text);
    static QStringList vocabularyTerms(const QString& vocabulary);
    // Levenshtein distance over Unicode scalars. With `lowerBoundWhenFarApart`, lengths
    // that differ by 6 or more give that difference at once, which is only a lower bound.
    static qsizetype editDistance(const QString& a, const QString& b, bool lowerBoundWhenFarApart = true);
    static QString snapToVocabulary(const QString& text, const QString& vocabulary);
    static QString stripCommandPhrase(const QString& text);
    // The text without the trailing fillers at its end (" please", " now", ...).
    static QString stripTrailingFillers(const QString& text);
    // The first lead-in, in table order, the text is said with; the title in the
    // text's own letter case.
    static std::optional<SaidLeadIn> readLeadIn(const QString& text);
    static QString cleanTitle(const QString& text);
    static bool isBareCommand(const QString& text);
    static std::optional<qint64> taskNumber(const QString& text);
    static bool isPreviousReference(const QString& text);
    static QList<PreparedTask> prepareTasks(const QList<TaskInfo>& tasks);

    // --- Tables (all lower case; lists are walked in order) ---
    static const QSet<QString>& fillerWords();
    static const QHash<QString, int>& numberWords();
    static const QSet<QString>& commandWords();
    static const QSet<QString>& referenceWords();
    static const QSet<QString>& previousPhrases();
    static const QStringList& commandPhrases();
    static const QStringList& trailingFillers();
    static const QStringList& articles();
    // Words before a title that are not part of it ("my inbox", "the report").
    static const QStringList& determiners();
    static const QList<LeadIn>& leadIns();
    // The patterns that say the action (none for None).
    static const QStringList& patterns(VoiceAction action);
    // The action's eight sample phrases, whose sentence vectors a transcript is
    // compared with (none for None).
    static const QStringList& samplePhrases(VoiceAction action);
    // The order the pattern lists are tried in: the first that matches decides.
    static constexpr VoiceAction patternOrder[] = {VoiceAction::Stop, VoiceAction::Done, VoiceAction::Switch,
                                                   VoiceAction::Start};
    // The order the samples are compared in: of equal likenesses the earlier counts.
    static constexpr VoiceAction sampleOrder[] = {VoiceAction::Start, VoiceAction::Stop, VoiceAction::Done,
                                                  VoiceAction::Switch};
    static const QString& taskNumberPattern();
    static const QString& stopPhrasePattern();
    static const QString& donePhrasePattern();

private:
    std::shared_ptr<SentenceVectors> m_vectors;
};

static_assert(namesEveryCommandOnce(LocalVoiceParser::patternOrder), "each command's patterns, once");
static_assert(namesEveryCommandOnce(LocalVoiceParser::sampleOrder), "each command's samples, once");
