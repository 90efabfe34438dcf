// The on-device parser: a command decided by patterns and title tests, one that
// needs sentence vectors, and the sentence model itself.
#include "embedding/UseLiteEmbedding.h"
#include "voice/parse/LocalVoiceParser.h"

#include <benchmark/benchmark.h>

namespace {

QList<LocalVoiceParser::TaskInfo> twelveTasks()
{
    const char* titles[] = {
        "Email inbox",     "Auth flow refactor", "Quarterly report", "Design review",    "Write the auth flow docs",
        "Standup notes",   "Billing migration",  "Customer call",    "Postgres upgrade", "Hiring loop",
        "Budget planning", "Release checklist"};
    QList<LocalVoiceParser::TaskInfo> tasks;
    for (int i = 0; i < 12; ++i)
        tasks.append({QStringLiteral("T%1").arg(i + 1), QString::fromUtf8(titles[i]), i + 1, i == 2});
    return tasks;
}

const QString vocabulary = QStringLiteral("Kubernetes, Postgres=database; [Work] Alpha, Beta");

// Decided by a pattern and a number, a fixed phrase or a title: no sentence vector is needed.
const QStringList patternPath = {
    QStringLiteral("stop"),
    QStringLiteral("Switch to task three."),
    QStringLiteral("done with the quarterly report"),
    QStringLiteral("um okay switch back to the email inbox please"),
    QStringLiteral("start the budget planning"),
    QStringLiteral("go back to the previous one"),
    QStringLiteral("pause the quarterly report"),
    QStringLiteral("finished"),
};

// Patterns decide the intent, the edit distance the task (or none): run without vectors.
const QStringList fuzzyPath = {
    QStringLiteral("start the new onboarding survey"),
    QStringLiteral("switch to postgres upgrdae"),
    QStringLiteral("done with the release checklst"),
};

std::unique_ptr<LocalVoiceParser> modelParser()
{
    const QString dir = UseLiteEmbedding::defaultModelDir();
    auto parser = std::make_unique<LocalVoiceParser>(UseLiteEmbedding::provider(dir));
    parser->waitForWarmUp();
    return parser;
}

bool modelPresent()
{
    static const bool present = bool(UseLiteEmbedding::load(UseLiteEmbedding::defaultModelDir()));
    return present;
}

void runOver(benchmark::State& state, const LocalVoiceParser& parser, const QStringList& transcripts,
             const QString& vocab)
{
    const auto tasks = twelveTasks();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(transcripts.at(i), tasks, vocab));
        i = (i + 1) % transcripts.size();
    }
}

void BM_ParsePatternPath(benchmark::State& state)
{
    // With the model loaded, as in the app: none of these transcripts may reach it.
    static const auto parser = modelParser();
    runOver(state, *parser, patternPath, QString());
}
BENCHMARK(BM_ParsePatternPath);

void BM_ParsePatternPathWithVocabulary(benchmark::State& state)
{
    static const auto parser = modelParser();
    runOver(state, *parser, patternPath, vocabulary);
}
BENCHMARK(BM_ParsePatternPathWithVocabulary);

void BM_ParseFuzzyPathWithoutEmbedding(benchmark::State& state)
{
    const LocalVoiceParser parser;
    runOver(state, parser, fuzzyPath, QString());
}
BENCHMARK(BM_ParseFuzzyPathWithoutEmbedding);

// No pattern fits: the intent comes from the sample vectors and the task from the
// title vectors (cached after the first round), so each parse computes two vectors.
void BM_ParseEmbeddingPath(benchmark::State& state)
{
    if (!modelPresent()) {
        state.SkipWithError("USE-lite model files not installed (run scripts/setup)");
        return;
    }
    static const auto parser = modelParser();
    runOver(state, *parser,
            {QStringLiteral("refactoring the authentication flow"), QStringLiteral("the database upgrade thing"),
             QStringLiteral("calling it a night")},
            QString());
}
BENCHMARK(BM_ParseEmbeddingPath)->Unit(benchmark::kMillisecond);

void BM_SentenceVector(benchmark::State& state)
{
    auto model = UseLiteEmbedding::load(UseLiteEmbedding::defaultModelDir());
    if (!model) {
        state.SkipWithError("USE-lite model files not installed (run scripts/setup)");
        return;
    }
    const QString text = QStringLiteral("let me work on something else now");
    for (auto _ : state)
        benchmark::DoNotOptimize(model->vector(text));
}
BENCHMARK(BM_SentenceVector)->Unit(benchmark::kMillisecond);

void BM_ModelLoad(benchmark::State& state)
{
    for (auto _ : state) {
        auto model = UseLiteEmbedding::load(UseLiteEmbedding::defaultModelDir());
        if (!model) {
            state.SkipWithError("USE-lite model files not installed (run scripts/setup)");
            return;
        }
        benchmark::DoNotOptimize(model.get());
    }
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond);

// A new parser's warm-up: the model loaded and the sample phrases' vectors made.
// It starts at the first push-to-talk press, so a command released sooner than
// this after its press waits for the rest.
void BM_WarmUp(benchmark::State& state)
{
    if (!modelPresent()) {
        state.SkipWithError("USE-lite model files not installed (run scripts/setup)");
        return;
    }
    for (auto _ : state) {
        LocalVoiceParser parser(UseLiteEmbedding::provider(UseLiteEmbedding::defaultModelDir()));
        parser.waitForWarmUp();
    }
}
BENCHMARK(BM_WarmUp)->Unit(benchmark::kMillisecond);

} // namespace
