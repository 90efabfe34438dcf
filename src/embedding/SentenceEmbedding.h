#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A vector of a sentence; two vectors are compared by their cosine.
using EmbeddingVector = QList<double>;

// An English sentence embedding.
// Implementations need not be thread-safe: callers serialise their use.
class SentenceEmbedding
{
public:
    virtual ~SentenceEmbedding() = default;

    // The vector of `text`, or nothing when the model has none for it.
    virtual std::optional<EmbeddingVector> vector(const QString& text) = 0;

    // Hands back the memory it can read again from disk, between bursts of use;
    // the next vector reads it back (slower, the same result).
    virtual void release() {}
};

// Obtains the English sentence embedding, or nullptr when this machine has none.
using SentenceEmbeddingProvider = std::function<std::unique_ptr<SentenceEmbedding>()>;
