#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct ps_decoder_s;
struct cmd_ln_s;
struct ngram_model_s;

// One PocketSphinx decoder with the US-English model, its generic language model
// interpolated half and half with a phrase model of the commands filled with the
// contextual strings. Not thread-safe: one thread uses it at a time.
class PocketSphinxDecoder
{
public:
    // Debian's model folder.
    static QString defaultModelFolder();
    static bool modelPresent(const QString& modelFolder);

    // Loads the model (slow: run it off the main thread); null when it cannot.
    // `commands` are the phrase templates (PhraseModel::slot marks a string's place);
    // the search is built once, for `contextualStrings`.
    static std::unique_ptr<PocketSphinxDecoder> create(const QString& modelFolder, QStringList commands,
                                                       const QStringList& contextualStrings = {});
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    // Makes the search favour these strings, rebuilding the phrase model only when
    // they differ from the last ones. False when it could not (the last model stays).
    bool useContextualStrings(const QStringList& contextualStrings);
    QStringList contextualStrings() const { return m_strings; }

    bool startUtterance();
    bool process(const int16_t* samples, size_t count);
    // The best hypothesis so far, lower case, words separated by one blank.
    QString hypothesis();
    // Ends the utterance and gives its final hypothesis; none on failure.
    std::optional<QString> endUtterance();
    bool inUtterance() const { return m_inUtterance; }

private:
    PocketSphinxDecoder() = default;
    bool buildSearch(const QStringList& contextualStrings);
    void addMissingWords(const QList<QStringList>& sentences);

    QString m_modelFolder;
    QStringList m_commands;
    QStringList m_strings;
    bool m_hasSearch = false;
    bool m_inUtterance = false;
    cmd_ln_s* m_config = nullptr;
    ps_decoder_s* m_decoder = nullptr;
    ngram_model_s* m_generic = nullptr;
};
