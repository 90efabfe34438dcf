#pragma once

#include "platform/SpeechDecoder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;
struct ngram_model_s;
class CommandGrammar;

// One PocketSphinx decoder with the US-English model, its generic language model
// interpolated half and half with a phrase model of the commands filled with the
// contextual strings; beside it the same commands as a closed grammar, whose answer
// is taken when it fits the audio clearly better. Where the grammar hears no
// command and the open model's words fit no better than phones, the utterance has
// no words; fillers ("um") are never words of a transcript. Not thread-safe: one
// thread uses it at a time.
class PocketSphinxDecoder final : public SpeechDecoder
{
public:
    // Loads the model (slow: run it off the main thread); null when it cannot.
    static std::unique_ptr<PocketSphinxDecoder> create(const QString& modelFolder, QStringList commands,
                                                       const QStringList& contextualStrings = {});
    ~PocketSphinxDecoder() override;
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    bool useContextualStrings(const QStringList& contextualStrings) override;
    QStringList contextualStrings() const override { return m_strings; }
    bool startUtterance() override;
    bool process(const int16_t* samples, size_t count) override;
    QString hypothesis() override;
    std::optional<QString> endUtterance() override;
    bool inUtterance() const override { return m_inUtterance; }

private:
    PocketSphinxDecoder() = default;
    bool buildSearch(const QStringList& contextualStrings);
    bool buildSearchOverWords();
    void addMissingWords(const QStringList& words);
    bool isKnown(const QString& word) const;
    QString pronunciation(const QString& word) const;
    bool loadDictionary(const QString& path);
    void replacePhraseModel(ngram_model_s* phrases);
    bool mapVocabulary(ngram_model_s* phrases);

    QString m_modelFolder;
    QStringList m_commands;
    QStringList m_strings;
    QSet<QString> m_knownWords;                     // words the dictionary was found to hold (it only grows)
    QHash<QString, QList<QByteArray>> m_asideWords; // dictionary lines of words the generic model lacks
    // Every word a phrase model has held, in order: later ones keep them, so that
    // the search, which holds only words some model knows, need not be built again
    // for a list that brings back an earlier word.
    QStringList m_phraseWords;
    QSet<QString> m_phraseWordSet;
    bool m_hasSearch = false;
    bool m_inUtterance = false;
    cmd_ln_s* m_config = nullptr;
    ps_decoder_s* m_decoder = nullptr;
    ngram_model_s* m_generic = nullptr;
    ngram_model_s* m_set = nullptr;            // the generic model with the current phrase model
    std::vector<const char*> m_genericWords;   // the generic model's words, <UNK> left out
    std::unique_ptr<CommandGrammar> m_grammar; // none: the open model alone
};
