/*
 * These tests cover how the parser turns a transcript into an intent, and how it handles the
 * sentence embedding behind that. Patterns are tried first, in list order; a text that matches
 * none is compared with sample phrases by the cosine of their vectors, and a score below the
 * threshold gives None with confidence 0.3. Fake providers supply the vectors and count requests,
 * which makes caching, warm-up and release visible. The embedding is fetched lazily and shared by
 * the calls on one parser, so the last test runs many threads against a single instance.
 */
#include "support/FakeSentenceEmbedding.h"
#include "voice/parse/LocalVoiceParser.h"

#include <QRegularExpression>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <thread>

using P = LocalVoiceParser;

namespace {

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// An invalid QRegularExpression simply never matches, so without this test a typing error in a
// pattern would only show as a command that is not recognised.
TEST(IntentClassification, EveryPatternCompiles)
{
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    for (const VoiceAction command : P::patternOrder) {
        for (const QString& pattern : P::patterns(command))
            EXPECT_TRUE(QRegularExpression(pattern, options).isValid()) << pattern.toStdString();
    }
    for (const QString& pattern : {P::stopPhrasePattern(), P::donePhrasePattern(), P::taskNumberPattern()})
        EXPECT_TRUE(QRegularExpression(pattern, options).isValid()) << pattern.toStdString();
}

TEST(IntentClassification, PatternsDecideInListOrder)
{
    struct Case
    {
        const char* text;
        VoiceAction intent;
        double confidence;
    };
    // The confidence belongs to the kind of intent: 0.95 for stop, 0.85 for done and switch, 0.8
    // for start and 0.3 when nothing fits. Several texts fit more than one list, so changing the
    // order of the lists changes the answers.
    const Case cases[] = {
        {"stop", VoiceAction::Stop, 0.95},
        {"stop.", VoiceAction::Stop, 0.95},
        {"done for now", VoiceAction::Stop, 0.95}, // the stop list comes first
        {"i'm done", VoiceAction::Stop, 0.95},
        {"i'm done with the report", VoiceAction::Done, 0.85},
        {"done", VoiceAction::Done, 0.85},
        {"finished", VoiceAction::Done, 0.85},
        {"mark the report as done", VoiceAction::Done, 0.85},
        {"go to lunch", VoiceAction::Switch, 0.85}, // matches anywhere in the text
        {"let's go on", VoiceAction::Switch, 0.85}, // switch before start
        {"then switch over", VoiceAction::Switch, 0.85},
        {"task 12", VoiceAction::Switch, 0.85},
        {"start the report", VoiceAction::Start, 0.8},
        {"START THE REPORT", VoiceAction::Start, 0.8}, // case does not matter
        {"let's tackle the backlog", VoiceAction::Start, 0.8},
        {"start", VoiceAction::None, 0.3}, // needs a blank after the word
        {"finish", VoiceAction::None, 0.3},
        {"stopwatch repair", VoiceAction::None, 0.3}, // \b: "stop" is only the start of a word
        {"", VoiceAction::None, 0.3},
    };
    // Built without a provider, so the patterns alone decide and no likeness can rescue a text
    // such as "finish".
    const P parser;
    for (const auto& c : cases) {
        const P::Intent intent = parser.classifyIntent(s(c.text));
        // The last value is false when a pattern decided or nothing did; it is true for an intent
        // found through the embedding.
        EXPECT_EQ(intent, (P::Intent{c.intent, c.confidence, false})) << c.text;
    }
}

// A fake whose sample phrases have exact vectors; every other text has none.
struct ExactVectors
{
    FakeEmbeddingProvider fake;
    void set(const char* text, EmbeddingVector v) { fake.script->vectors.insert(s(text), std::move(v)); }
};

TEST(IntentClassification, SampleLikenessFromExactlyTheThreshold)
{
    ExactVectors v;
    // The only sample with a vector. As it is a unit vector along the first axis, the cosine is
    // the first component of the other vector divided by its length.
    v.set("start a new task", {1, 0, 0, 0, 0});
    // 11 / sqrt(121 + 225 + 49 + 4 + 1) = 11 / 20: exactly 0.55.
    v.set("fire it all up", {11, 15, 7, 2, 1});
    // The squares now add up to 400.0201, so the score is about 0.54999 and falls just short of
    // the threshold.
    v.set("fire it some up", {11, 15, 7, 2, 1.01});
    const P parser(v.fake.provider());

    // The score itself becomes the confidence, unlike the fixed values for patterns.
    EXPECT_EQ(parser.classifyIntent(s("fire it all up")), (P::Intent{VoiceAction::Start, 0.55, true}));
    EXPECT_EQ(parser.classifyIntent(s("fire it some up")), (P::Intent{VoiceAction::None, 0.3, false}));
    // A text without a vector gives no result at all, not a result with score zero.
    EXPECT_FALSE(parser.classifyByEmbedding(s("no vector for me")));
}

TEST(IntentClassification, EqualScoresGoToTheEarlierIntent)
{
    ExactVectors v;
    // Three samples of different intents share one vector, so each scores 1 / sqrt(2), about
    // 0.7071, against {1, 1}. Only the order of the intents can settle the tie.
    v.set("stop the timer", {1, 0});
    v.set("this task is finished", {1, 0});
    v.set("switch to a different task", {1, 0});
    v.set("wind it down", {1, 1});
    const P parser(v.fake.provider());
    // Called directly, so that the patterns have no say in the answer.
    const auto best = parser.classifyByEmbedding(s("wind it down"));
    ASSERT_TRUE(best);
    EXPECT_EQ(best->intent, VoiceAction::Stop);
    EXPECT_NEAR(best->score, std::sqrt(0.5), 1e-12);
}

// Opposite vectors would give -1, which is raised to 0. Different lengths, empty vectors and zero
// vectors have no usable cosine, and for a zero vector the division would be by zero. NaN must not
// leak out either, as it compares false with every threshold. The normal case is 25 / (5 * 5) = 1.
TEST(IntentClassification, NegativeAndMismatchedVectorsScoreZero)
{
    EXPECT_EQ(P::cosine({1, 0}, {-1, 0}), 0.0);
    EXPECT_EQ(P::cosine({1, 0}, {1, 0, 0}), 0.0);
    EXPECT_EQ(P::cosine({}, {}), 0.0);
    EXPECT_EQ(P::cosine({0, 0}, {1, 0}), 0.0);
    EXPECT_EQ(P::cosine({std::nan(""), 1}, {1, 1}), 0.0);
    EXPECT_DOUBLE_EQ(P::cosine({3, 4}, {3, 4}), 1.0);
}

TEST(IntentClassification, WithoutAnEmbeddingEverythingElseIsUnknown)
{
    int asked = 0;
    // Answers null, meaning that no embedding is available. The parser has to remember that
    // answer: two classifications and one vector request lead to a single call.
    const P parser([&asked]() -> std::unique_ptr<SentenceEmbedding> {
        ++asked;
        return nullptr;
    });
    EXPECT_EQ(parser.classifyIntent(s("let us get going")), (P::Intent{VoiceAction::None, 0.3, false}));
    EXPECT_EQ(parser.classifyIntent(s("another one")), (P::Intent{VoiceAction::None, 0.3, false}));
    EXPECT_FALSE(parser.vector(s("title")));
    EXPECT_EQ(asked, 1); // asked once, never again
}

TEST(IntentClassification, SamplePhrasesWithoutVectorsAreLeftOut)
{
    ExactVectors v; // no sample phrase has a vector
    // The transcript has a vector but there is nothing to compare it with, so the result is empty
    // and not the first intent with score zero.
    v.set("hello there", {1, 0});
    const P parser(v.fake.provider());
    EXPECT_FALSE(parser.classifyByEmbedding(s("hello there")));
}

TEST(TitleVectorCache, EmptiesWholeWhenFull)
{
    FakeEmbeddingProvider fake;
    fake.script->hashedByDefault = true;
    fake.script->dimensions = 8;
    const P parser(fake.provider());

    // Titles 0 to 511 fill the cache exactly; the repeated request for title 0 is then answered
    // without the embedding.
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(parser.vector(QStringLiteral("title %1").arg(i)));
    parser.vector(QStringLiteral("title 0"));
    EXPECT_EQ(fake.embedding()->callsFor(QStringLiteral("title 0")), 1); // cached

    // Emptying comes before storing, so title 512 survives as the only entry. Title 0 is therefore
    // computed a second time, while title 512 is still computed once.
    parser.vector(QStringLiteral("title 512")); // the 513th: the cache is emptied first
    parser.vector(QStringLiteral("title 0"));
    EXPECT_EQ(fake.embedding()->callsFor(QStringLiteral("title 0")), 2);
    parser.vector(QStringLiteral("title 512"));
    EXPECT_EQ(fake.embedding()->callsFor(QStringLiteral("title 512")), 1);
}

TEST(TitleVectorCache, DoesNotKeepMissingVectors)
{
    FakeEmbeddingProvider fake; // no vector for anything
    const P parser(fake.provider());
    EXPECT_FALSE(parser.vector(s("nothing")));
    EXPECT_FALSE(parser.vector(s("nothing")));
    // A missing vector is asked for again each time, so a failure is not remembered as an answer.
    EXPECT_EQ(fake.embedding()->callsFor(s("nothing")), 2);
}

TEST(ParserWarmUp, BuildsTheSampleVectorsOnceInTheBackground)
{
    FakeEmbeddingProvider fake;
    fake.script->hashedByDefault = true;
    const P parser(fake.provider());
    parser.warmUp();
    // The second call must not start the work again, which the counts below would reveal.
    parser.warmUp();
    // The counts are filled in by a background thread, so they can be read only after this wait.
    parser.waitForWarmUp();
    ASSERT_TRUE(fake.embedding());
    EXPECT_EQ(*fake.asked, 1);
    EXPECT_EQ(fake.embedding()->calls(), 32);
    parser.classifyIntent(s("something unheard of"));
    // 32 calls for the sample phrases and one for the transcript, which matches no pattern and so
    // needs a vector.
    EXPECT_EQ(fake.embedding()->calls(), 33); // the samples are not computed again
}

// The encoder's weights are held through a burst of vectors, not after it.
TEST(ParserWarmUp, TheEmbeddingIsReleasedAfterTheWarmUpAndAfterEachParse)
{
    FakeEmbeddingProvider fake;
    fake.script->hashedByDefault = true;
    const P parser(fake.provider());
    // A pool of its own lets waitForDone() cover the whole warm-up job, the release included.
    QThreadPool pool;
    parser.warmUp(&pool);
    pool.waitForDone();
    ASSERT_TRUE(fake.embedding());
    EXPECT_EQ(fake.embedding()->releases(), 1);
    const QList<P::TaskInfo> tasks = {{s("a"), s("Quarterly report"), 1, false}};
    // The parse adds one release for its whole burst of vectors, not one per vector.
    parser.parse(s("work on the quarterly numbers"), tasks, QString());
    EXPECT_EQ(fake.embedding()->releases(), 2);
}

// The one lock serialises every use of the (not thread-safe) embedding.
TEST(ParserConcurrency, ParsesFromManyThreadsAtOnce)
{
    FakeEmbeddingProvider fake;
    fake.script->hashedByDefault = true;
    FakeEmbeddingProvider sameScript;
    // Sharing the script gives both parsers the same vectors, while each provider has its own
    // embedding. The reference answers thus do not touch the instance under test.
    sameScript.script = fake.script;
    QList<P::TaskInfo> tasks;
    for (int i = 1; i <= 12; ++i)
        tasks.append({QStringLiteral("id%1").arg(i), QStringLiteral("Task title %1").arg(i), i, i == 3});
    // i % 40 gives each thread 40 different transcripts, so 200 rounds repeat each of them five
    // times.
    auto transcript = [](int t, int i) { return QStringLiteral("unheard words %1 %2").arg(t).arg(i % 40); };

    // What one thread alone answers.
    const P reference(sameScript.provider());
    QList<P::ParseResult> expected;
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 40; ++i)
            expected.append(reference.parse(transcript(t, i), tasks, QString()));
    }

    const P parser(fake.provider());
    // Not waited for, so the first parses run while the samples may still be in the making.
    parser.warmUp();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it; the other locals are captured by
        // reference and stay alive until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The answers lie in blocks of 40 per thread: t = 3 and i = 85 look up 120 + 5 =
                // 125. at() only reads, whereas operator[] on this non-const list could detach it
                // while other threads use it.
                if (!(parser.parse(transcript(t, i), tasks, QString()) == expected.at(t * 40 + i % 40)))
                    ++mismatches;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
