/*
 * Turns text into vectors for comparing meanings. Both cached and sampleVectors get theirs from
 * compute, which asks the provider for the embedding on first need. Without an embedding, callers
 * get no vector, or sample lists that are empty.
 */
#include "voice/parse/SentenceVectors.h"

#include "voice/parse/LocalVoiceParser.h"

#include <QMutexLocker>

SentenceVectors::SentenceVectors(SentenceEmbeddingProvider provider) : m_provider(std::move(provider)) {}

SentenceEmbedding* SentenceVectors::embeddingLocked()
{
    if (!m_asked) {
        // Set before the provider runs, so one that gives nothing is not asked again.
        m_asked = true;
        if (m_provider)
            m_embedding = m_provider();
    }
    return m_embedding.get();
}

std::optional<EmbeddingVector> SentenceVectors::compute(const QString& text)
{
    QMutexLocker locker(&m_lock);
    SentenceEmbedding* embedding = embeddingLocked();
    if (!embedding)
        return std::nullopt;
    return embedding->vector(text);
}

std::optional<EmbeddingVector> SentenceVectors::cached(const QString& text)
{
    QMutexLocker locker(&m_lock);
    const auto hit = m_cache.constFind(text);
    if (hit != m_cache.constEnd())
        return *hit;
    std::optional<EmbeddingVector> vector = compute(text); // takes the lock again
    if (!vector)
        return std::nullopt;
    // A full cache is dropped whole, not entry by entry; later lookups refill it.
    if (m_cache.size() >= cacheLimit)
        m_cache.clear();
    m_cache.insert(text, *vector);
    return vector;
}

void SentenceVectors::release()
{
    QMutexLocker locker(&m_lock);
    if (m_embedding)
        m_embedding->release();
}

const SentenceVectors::SampleVectors& SentenceVectors::sampleVectors()
{
    // The block takes m_lock through compute, so calling this with m_lock held could deadlock
    // against a thread already building.
    std::call_once(m_samplesOnce, [this] {
        for (const VoiceAction intent : LocalVoiceParser::sampleOrder) {
            QList<EmbeddingVector> vectors;
            for (const QString& phrase : LocalVoiceParser::samplePhrases(intent)) {
                if (std::optional<EmbeddingVector> v = compute(phrase))
                    vectors.append(std::move(*v));
            }
            m_samples.append({intent, vectors});
        }
    });
    return m_samples;
}
