#pragma once

#include "embedding/SentenceEmbedding.h"
#include "voice/parse/VoiceAction.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>

#include <mutex>
#include <optional>

// The parser's sentence-vector state: the embedding (obtained once, on first
// need), the vectors of the sample phrases, and a cache of task-title vectors.
// One recursive lock serialises the embedding's creation, every vector
// computation and every use of the cache.
class SentenceVectors
{
public:
    using SampleVectors = QList<QPair<VoiceAction, QList<EmbeddingVector>>>;

    static constexpr qsizetype cacheLimit = 512;

    explicit SentenceVectors(SentenceEmbeddingProvider provider);

    // The text's vector straight from the embedding; nothing without an embedding or a vector.
    std::optional<EmbeddingVector> compute(const QString& text);
    // The text's vector through the cache; absent results are not cached.
    std::optional<EmbeddingVector> cached(const QString& text);
    // Built once; a parse waits here while a warm-up is still building them.
    const SampleVectors& sampleVectors();
    // The end of a burst of vectors (a parse, the warm-up): the embedding hands
    // back what it can read again.
    void release();

private:
    SentenceEmbedding* embeddingLocked();

    QRecursiveMutex m_lock;
    SentenceEmbeddingProvider m_provider;
    bool m_asked = false;
    std::unique_ptr<SentenceEmbedding> m_embedding;
    QHash<QString, EmbeddingVector> m_cache;

    std::once_flag m_samplesOnce;
    SampleVectors m_samples;
};
