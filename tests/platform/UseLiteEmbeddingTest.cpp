/*
 * Checks the embedding model against recorded reference results: exact token ids first, then how
 * alike two sentences come out. The model is loaded once for the suite and shared by its tests,
 * which are skipped when it could not be loaded.
 */
#include "platform/UseLiteEmbedding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs over the length of `a`, so `b` must be at least as long. For {3, 4} and {4, 3} it gives 24
// / sqrt(25 * 25) = 0.96; an all-zero vector gives NaN.
double cosine(const EmbeddingVector& a, const EmbeddingVector& b)
{
    double dot = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return dot / std::sqrt(aa * bb);
}

class UseLiteEmbeddingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The raw pointer owns the model from here until TearDownTestSuite deletes it. A failed
        // load leaves it null, which SetUp turns into a skip.
        model = UseLiteEmbedding::load(UseLiteEmbedding::defaultModelDir(), &loadError).release();
    }
    static void TearDownTestSuite()
    {
        delete model;
        model = nullptr;
    }
    void SetUp() override
    {
        if (!model)
            GTEST_SKIP() << "USE-lite model files not installed (run scripts/setup): " << loadError.toStdString();
    }

    static inline UseLiteEmbedding* model = nullptr;
    static inline QString loadError;
};

struct GoldenTokens
{
    const char* text;
    QList<int> ids;
};

TEST_F(UseLiteEmbeddingTest, TokenizesLikeTheReference)
{
    const GoldenTokens cases[] = {
        {"switch to a different task", {2587, 10, 11, 334, 3150}},
        {"stop the timer", {630, 9, 99, 93}},
        {"auth flow refactor", {11, 194, 128, 1807, 137, 5381, 121}},
        {"move on to the email thing", {652, 25, 10, 9, 1428, 271}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->tokenize(QString::fromUtf8(c.text)), c.ids) << c.text;
}

struct GoldenCosine
{
    const char* a;
    const char* b;
    double cosine;
};

TEST_F(UseLiteEmbeddingTest, SentenceLikenessMatchesTheReference)
{
    const GoldenCosine cases[] = {
        {"auth flow refactor", "refactoring the authentication flow", 0.741},
        {"stop the timer", "pause for now", 0.515},
        {"what is the weather like today", "switch to a different task", 0.083},
        {"stop the timer", "start the timer", 0.839},
    };
    for (const auto& c : cases) {
        const auto a = model->vector(QString::fromUtf8(c.a));
        const auto b = model->vector(QString::fromUtf8(c.b));
        ASSERT_TRUE(a && b);
        // A recorded 0.741 accepts about 0.739 to 0.743.
        EXPECT_NEAR(cosine(*a, *b), c.cosine, 0.002) << c.a << " / " << c.b;
    }
}
}
