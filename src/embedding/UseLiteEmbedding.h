#pragma once

#include "embedding/SentenceEmbedding.h"
#include "embedding/UseLiteTokenizer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// The USE-lite sentence encoder (512-d), run by a forward pass of our own from
// the model files that scripts/setup fetches and the build ships. Thread-safe:
// `vector` keeps its work in local buffers.
class UseLiteEmbedding final : public SentenceEmbedding
{
public:
    static constexpr int dimensions = 512;

    // $PENDRO_MODELS_DIR/use-lite when that is set; else `findModelDir` over the
    // user's data folder and the data shipped beside the executable; empty when
    // neither holds a model.
    static QString defaultModelDir();

    // The user's own copy (<userDataHome>/Pendro/models/use-lite) when it holds a
    // model, so a user can put another in place; else the shipped one
    // (<shippedDataDir>/models/use-lite) when it does; else empty.
    static QString findModelDir(const QString& userDataHome, const QString& shippedDataDir);

    // nullptr, with the reason in `error`, when the files are missing or malformed.
    static std::unique_ptr<UseLiteEmbedding> load(const QString& dir, QString* error = nullptr);

    // Loads the model from `dir` (the default folder when empty) when first asked;
    // logs and gives nullptr when it cannot.
    static SentenceEmbeddingProvider provider(const QString& dir = QString());

    ~UseLiteEmbedding() override;

    QList<int> tokenize(const QString& text) const { return m_tokenizer.encode(text); }
    std::optional<EmbeddingVector> vector(const QString& text) override;
    void release() override;

private:
    struct Weights;

    UseLiteEmbedding();

    // Every tensor, in manifest order: the shards' files mapped one after another
    // (those that can be; the rest read in). The forward pass reads them as they
    // lie and nothing writes them, so the mapped pages can go back to the file
    // between uses (`release`): 27 MB the idle app does not keep.
    struct Mapping
    {
        void* base = nullptr;
        std::size_t bytes = 0;
        ~Mapping();
        float* data() const { return static_cast<float*>(base); }
    };

    UseLiteTokenizer m_tokenizer;
    Mapping m_data;
    std::vector<std::pair<void*, std::size_t>> m_filePages; // whole pages of mapped shards
    std::atomic<bool> m_pagesInUse{true};                   // read since the last release
    std::unique_ptr<Weights> m_w;
};
