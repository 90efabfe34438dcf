// The parser with the real sentence model, where scripts/setup has installed it.
#include "embedding/UseLiteEmbedding.h"
#include "voice/parse/LocalVoiceParser.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own parser, and a machine without the model files skips the body instead of
// failing.
class RealModelParse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A skip raised in SetUp also keeps the test body from running, so the bodies can rely on
        // a loaded model.
        if (!UseLiteEmbedding::load(UseLiteEmbedding::defaultModelDir(), &error))
            GTEST_SKIP() << "USE-lite model files not installed (run scripts/setup): " << error.toStdString();
    }
    // This member is built before SetUp runs, so provider() is called before load().
    LocalVoiceParser parser{UseLiteEmbedding::provider()};
};

TEST_F(RealModelParse, FindsATaskByMeaning)
{
    const QList<LocalVoiceParser::TaskInfo> tasks = {
        {QStringLiteral("t1"), QStringLiteral("Email"), 1, false},
        {QStringLiteral("t2"), QStringLiteral("Auth flow refactor"), 2, true},
    };
    const auto r = parser.parse(QStringLiteral("switch to refactoring the authentication flow"), tasks, QString());
    EXPECT_EQ(r.action, VoiceAction::Switch);
    EXPECT_EQ(r.taskId, QStringLiteral("t2"));
    EXPECT_EQ(r.method, QStringLiteral("embedding"));
    // The small tolerance leaves room for floating-point differences between machines, while a
    // different model or scoring would still show.
    EXPECT_NEAR(r.confidence, 0.741, 0.002);
}

TEST_F(RealModelParse, LeavesUnrelatedSpeechAlone)
{
    const QList<LocalVoiceParser::TaskInfo> tasks = {{QStringLiteral("t1"), QStringLiteral("Email"), 1, true}};
    const auto r = parser.parse(QStringLiteral("what is the weather like today"), tasks, QString());
    EXPECT_EQ(r.action, VoiceAction::Start);
    EXPECT_EQ(r.taskId, std::nullopt);
    EXPECT_LT(r.confidence, 0.85); // never confident enough to act on alone
}

TEST_F(RealModelParse, WarmUpPreparesTheSamples)
{
    parser.warmUp();
    // Waiting here makes sure the classification below starts after the warm-up has ended.
    parser.waitForWarmUp();
    const auto intent = parser.classifyByEmbedding(QStringLiteral("pause for now please"));
    // The assertion stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(intent);
    EXPECT_EQ(intent->intent, VoiceAction::Stop);
}

} // namespace
