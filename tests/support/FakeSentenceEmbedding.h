#pragma once

#include "embedding/SentenceEmbedding.h"

#include <QHash>
#include <QString>

#include <memory>

// A sentence embedding with scripted answers. Texts without a script get either
// no vector or, with `hashedByDefault`, a fixed pseudo-random unit vector of
// `dimensions` (nearly orthogonal to every other text's).
class FakeSentenceEmbedding final : public SentenceEmbedding
{
public:
    struct Script
    {
        QHash<QString, EmbeddingVector> vectors;
        bool hashedByDefault = false;
        int dimensions = 256;
    };

    explicit FakeSentenceEmbedding(std::shared_ptr<Script> script);

    std::optional<EmbeddingVector> vector(const QString& text) override;
    void release() override { ++m_releases; }

    int calls() const { return m_calls; }
    int releases() const { return m_releases; }
    int callsFor(const QString& text) const { return m_callsFor.value(text); }

    // The fixed vector a text gets by default (a unit vector).
    static EmbeddingVector hashedVector(const QString& text, int dimensions);
    // A unit vector whose cosine with `like` is `cosine` (for texts that should resemble another).
    static EmbeddingVector vectorLike(const EmbeddingVector& like, double cosine, const QString& salt);

private:
    std::shared_ptr<Script> m_script;
    int m_calls = 0;
    int m_releases = 0;
    QHash<QString, int> m_callsFor;
};

// A provider that hands out one fake and keeps a pointer to it for the test.
struct FakeEmbeddingProvider
{
    std::shared_ptr<FakeSentenceEmbedding::Script> script = std::make_shared<FakeSentenceEmbedding::Script>();
    std::shared_ptr<FakeSentenceEmbedding*> created = std::make_shared<FakeSentenceEmbedding*>(nullptr);
    std::shared_ptr<int> asked = std::make_shared<int>(0);

    SentenceEmbeddingProvider provider() const;
    FakeSentenceEmbedding* embedding() const { return *created; }
};
