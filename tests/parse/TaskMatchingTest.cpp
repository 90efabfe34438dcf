/*
 * Runs spoken references against small task lists and checks which task is chosen, how sure the
 * parser is and which route decided. Tables of cases go through matchTask and are compared by
 * expectMatch, with confidences written as formulas so that the scoring can be read from them. The
 * routes have an order: positions and title text are tried before sentence vectors. A scripted
 * fake embedding stands in for the model, so cosines are exact and calls can be counted. The last
 * tests use parse, where the confidence of the command and that of the task are combined.
 */
#include "support/FakeSentenceEmbedding.h"
#include "voice/parse/LocalVoiceParser.h"

#include <gtest/gtest.h>

using P = LocalVoiceParser;

namespace {

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Ids and positions both count from 1, so the second title becomes t2 at position 2. The active
// argument is such a position too, and the default of -1 equals none of them.
QList<P::TaskInfo> tasks(std::initializer_list<const char*> titles, int active = -1)
{
    QList<P::TaskInfo> list;
    int i = 0;
    for (const char* title : titles) {
        ++i;
        list.append({QStringLiteral("t%1").arg(i), s(title), i, i == active});
    }
    return list;
}

// An empty expected value means that no task may be matched, which is checked as strictly as a
// match.
struct MatchCase
{
    const char* text;
    QList<P::TaskInfo> tasks;
    std::optional<P::TaskMatchResult> expected;
};

P::TaskMatchResult m(const char* id, const char* title, double confidence, const char* method)
{
    return {s(id), s(title), confidence, s(method)};
}

void expectMatch(const std::optional<P::TaskMatchResult>& got, const std::optional<P::TaskMatchResult>& want,
                 const char* text)
{
    // A failed assertion leaves this helper only, so the loop in the calling test goes on with its
    // next case. The text is printed to tell which case it was.
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    // Both sides are empty here, as the assertion above has shown them to agree.
    if (!got)
        return;
    EXPECT_EQ(got->id, want->id) << text;
    EXPECT_EQ(got->title, want->title) << text;
    EXPECT_NEAR(got->confidence, want->confidence, 1e-9) << text;
    EXPECT_EQ(got->method, want->method) << text;
}

TEST(TaskMatching, WithoutSentenceVectors)
{
    const auto abc = tasks({"A", "B", "C"});
    // A title begun but not finished scores its share of the length times 0.9: "write the auth
    // flow" is 19 of 24 characters, giving 0.7125. A close rival multiplies the score by 0.85, so
    // "email" against two equal titles drops from 0.98 to 0.833, and the active one is chosen. A
    // misspelling scores one minus edits over the longer length: "emal" is one edit from five
    // letters, giving 0.8, while "emial" needs two, giving 0.6, and is refused.
    const MatchCase cases[] = {
        {"task two", {}, std::nullopt},
        {"task two", abc, m("t2", "B", 0.95, "position")},
        {"second task", abc, m("t2", "B", 0.95, "position")},
        {"task four", abc, std::nullopt},
        {"previous", abc, m("t2", "B", 0.9, "position")},
        {"previous", tasks({"A"}), std::nullopt},
        {"the last one", abc, m("t3", "C", 0.9, "position")},
        {"last of all", abc, std::nullopt},
        {"auth flow", tasks({"Auth flow"}), m("t1", "Auth flow", 0.98, "exact")},
        {"auth flow", tasks({"Write the auth flow docs"}), std::nullopt},
        {"write the auth flow", tasks({"Write the auth flow docs"}),
         m("t1", "Write the auth flow docs", 19.0 / 24 * 0.9, "exact")},
        {"email to bob", tasks({"Email"}), std::nullopt},
        {"email inbox today", tasks({"Email inbox"}), std::nullopt},
        {"the email inbox", tasks({"Email inbox"}), m("t1", "Email inbox", 0.98, "exact")},
        {"email", tasks({"Email", "email"}, 2), m("t2", "email", 0.98 * 0.85, "exact")},
        {"report", tasks({"Report", "Report notes"}), m("t1", "Report", 0.98, "exact")},
        {"report", tasks({"Reports", "Report"}), m("t2", "Report", 0.98 * 0.85, "exact")},
        {"report", tasks({"Reportx", "Reporty"}), m("t1", "Reportx", 6.0 / 7 * 0.9 * 0.85, "exact")},
        {"emial", tasks({"Email"}), std::nullopt},
        {"emal", tasks({"Email"}), m("t1", "Email", 0.8, "fuzzy")},
        {"emails", tasks({"Email"}), m("t1", "Email", 5.0 / 6 * 0.85, "exact")},
        {"emal", tasks({"Emails", "Email"}), m("t2", "Email", 0.8, "fuzzy")},
        // The full distance, not the length difference (which would give 1 - 7/26).
        {"design review notes", tasks({"Design notes review for Q3"}), std::nullopt},
        {"ring the landlord about the leaking", tasks({"Prepare the quarterly budget presentation"}), std::nullopt},
        {"prepare the quarterly budget", tasks({"Prepare the quarterly budget presentation"}),
         m("t1", "Prepare the quarterly budget presentation", 28.0 / 41 * 0.9, "exact")},
        {"prepare the quarterly budget presentatoins", tasks({"Prepare the quarterly budget presentation"}),
         m("t1", "Prepare the quarterly budget presentation", 1 - 3.0 / 42, "fuzzy")},
    };
    const P parser;
    for (const auto& c : cases)
        expectMatch(parser.matchTask(s(c.text), c.tasks, QString()), c.expected, c.text);
}

// A reference to a task that exists may say only some words of its title.
TEST(TaskMatching, TitlesSaidInPart)
{
    const auto list = tasks({"Email inbox", "Kubernetes cluster upgrade", "Email newsletter draft"});
    // A partial title scores 0.85 plus a tenth of the share of letters said, blanks left out. "my
    // inbox" names 5 of the 10 letters in "Email inbox", which gives 0.9. Articles in the title
    // don't count either: "auth flow" is 8 of 17 letters, not of 20. Word order is free, so naming
    // all the words reaches 0.95.
    const MatchCase cases[] = {
        {"my inbox", list, m("t1", "Email inbox", 0.85 + 0.1 * 5 / 10, "exact")},
        {"the cluster upgrade", list, m("t2", "Kubernetes cluster upgrade", 0.85 + 0.1 * 14 / 24, "exact")},
        {"upgrade the kubernetes cluster", list, m("t2", "Kubernetes cluster upgrade", 0.95, "exact")},
        {"newsletter", list, m("t3", "Email newsletter draft", 0.85 + 0.1 * 10 / 20, "exact")},
        {"email", list, std::nullopt},                 // two titles have it
        {"the cluster migration", list, std::nullopt}, // a word no title has
        {"my it", list, std::nullopt},                 // nothing that names
        {"auth flow", tasks({"Write the auth flow docs"}),
         m("t1", "Write the auth flow docs", 0.85 + 0.1 * 8 / 17, "exact")},
        // The title's own tests come first: an equal title is surer than a part.
        {"report", tasks({"Report", "Report notes"}), m("t1", "Report", 0.98, "exact")},
    };
    const P parser;
    for (const auto& c : cases)
        expectMatch(parser.matchTask(s(c.text), c.tasks, QString(), P::Names::ExistingTask), c.expected, c.text);
    // A reference that may name a new task is not taken for a part of a title.
    expectMatch(parser.matchTask(s("my inbox"), list, QString()), std::nullopt, "any task");
}

TEST(TaskMatching, FallsBackToTheWholeTranscript)
{
    // The reference is empty, so the position has to be read from the transcript in the third
    // argument.
    const P parser;
    expectMatch(parser.matchTask(QString(), tasks({"A", "B"}), s("task two")), m("t2", "B", 0.95, "position"),
                "fallback");
}

TEST(TaskMatching, TitleVectorsAboveTheThreshold)
{
    FakeEmbeddingProvider fake;
    // The keys are in lower case although the titles below are capitalised.
    auto& v = fake.script->vectors;
    v.insert(s("refactor login"), {3, 4});
    v.insert(s("auth work"), {1, 0}); // cosine exactly 0.6: not enough
    v.insert(s("login rework"), {3, 4.1});
    v.insert(s("login rework again"), {3, 4.1}); // same score: the earlier task wins
    const P parser(fake.provider());

    // The vectors {3, 4} and {1, 0} give 3 / 5, so this pins the comparison as strictly greater
    // than 0.6.
    const auto onlyAtThreshold = tasks({"Auth work", "Unrelated"});
    expectMatch(parser.matchTask(s("refactor login"), onlyAtThreshold, QString()), std::nullopt, "0.6");

    const auto list = tasks({"Auth work", "Login rework", "Login rework again"});
    // The dot product is 3 * 3 + 4 * 4.1 = 25.4 and the lengths are 5 and the root of 25.81, so
    // the cosine is about 0.9999. Unlike the title tests, an equal rival brings no 0.85 reduction
    // here.
    const double expected = (9 + 16.4) / (5 * std::sqrt(9 + 16.81));
    expectMatch(parser.matchTask(s("refactor login"), list, QString()), m("t2", "Login rework", expected, "embedding"),
                "embedding");

    // The reference is computed afresh each time, the titles once.
    parser.matchTask(s("refactor login"), list, QString());
    // One call came from the list at the threshold and two from the list matched twice.
    EXPECT_EQ(fake.embedding()->callsFor(s("refactor login")), 3);
    EXPECT_EQ(fake.embedding()->callsFor(s("login rework")), 1);
}

TEST(TaskMatching, VectorsComeOnlyAfterTheTitleTests)
{
    FakeEmbeddingProvider fake;
    fake.script->hashedByDefault = true;
    const P parser(fake.provider());
    expectMatch(parser.matchTask(s("auth flow"), tasks({"Auth flow"}), QString()), m("t1", "Auth flow", 0.98, "exact"),
                "exact");
    expectMatch(parser.matchTask(s("task one"), tasks({"Auth flow"}), QString()),
                m("t1", "Auth flow", 0.95, "position"), "position");
    // A null embedding shows that the provider was never asked to make one, so a match by title or
    // position doesn't pay for loading a model.
    EXPECT_EQ(fake.embedding(), nullptr); // never needed
}

TEST(ParsePipeline, CutsANewTitleToFiveHundredCharacters)
{
    // 600 characters of two code points each: the cut counts characters, not units.
    QString transcript;
    for (int i = 0; i < 600; ++i)
        transcript += s("e\u0301");
    const P parser;
    const P::ParseResult r = parser.parse(transcript, {}, QString());
    EXPECT_EQ(r.action, VoiceAction::Start);
    // 500 characters of two UTF-16 units each. A cut at 500 units would leave only 250 characters.
    EXPECT_EQ(r.taskTitle.size(), 1000);
    // Just the first letter is raised, and its combining accent stays attached.
    EXPECT_TRUE(r.taskTitle.startsWith(s("E\u0301e\u0301")));
    EXPECT_EQ(r.confidence, 0.55);
}

TEST(ParsePipeline, TakesTheSmallerConfidenceWhenTheVectorsDecided)
{
    FakeEmbeddingProvider fake;
    fake.script->hashedByDefault = true;
    // The vectors below are built to have a chosen cosine with this finished phrase, so the
    // confidence of the command is known in advance.
    const EmbeddingVector done = FakeSentenceEmbedding::hashedVector(s("this task is finished"), 256);
    fake.script->vectors.insert(s("previous one"), FakeSentenceEmbedding::vectorLike(done, 0.8, s("a")));
    fake.script->vectors.insert(s("the previous one"), FakeSentenceEmbedding::vectorLike(done, 0.97, s("b")));
    const P parser(fake.provider());
    // "previous" picks the second task in the list, with a position confidence of 0.9.
    const auto list = tasks({"A", "B"});

    const P::ParseResult belowMatch = parser.parse(s("previous one"), list, QString());
    EXPECT_EQ(belowMatch.action, VoiceAction::Done);
    EXPECT_EQ(belowMatch.taskId, s("t2"));
    EXPECT_NEAR(belowMatch.confidence, 0.8, 1e-9); // the vectors' 0.8, below the match's 0.9

    const P::ParseResult aboveMatch = parser.parse(s("the previous one"), list, QString());
    EXPECT_EQ(aboveMatch.action, VoiceAction::Done);
    EXPECT_EQ(aboveMatch.taskId, s("t2"));
    // The command's 0.97 is now above the match's 0.9, so the match sets the limit.
    EXPECT_NEAR(aboveMatch.confidence, 0.9, 1e-9);
    // The reported method is the one that found the task, even though vectors chose the command.
    EXPECT_EQ(aboveMatch.method, s("position"));
}

} // namespace
