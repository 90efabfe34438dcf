#pragma once

#include "platform/speech/HeardWords.h"
#include "platform/speech/PhraseModel.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

// The commands as a closed grammar: every command phrase, those with a slot filled
// with any of the contextual strings (with or without "the" before it), and each
// string on its own. A second PocketSphinx decoder, with the acoustic model and only
// the grammar's words, decodes every utterance with it on a thread of its own, beside
// the open model: where the open model lets a likelier word win ("still" for "stop"),
// the grammar can only hear a command. Beside the commands, a run of any phones
// stands for speech that is none (a cough, a hum, talk), and in a title's place for
// a title not in the list, so that such speech is not forced onto a command. Not
// thread-safe: one thread drives it.
class CommandGrammar
{
public:
    struct Hypothesis
    {
        QString text;      // lower case, words separated by one blank
        int32_t score = 0; // the path's score, acoustic and grammar together (log domain)
        // Part of it, or all, was speech the grammar cannot say; `text` holds the rest.
        bool outside = false;
        // A command without a title ("stop", "i'm done"), said alone.
        bool withoutTitle = false;
        // Every word of the path with its frames, speech outside the grammar as
        // phones and words marked "+aa+", "+review+".
        QList<HeardWord> words;
    };

    // A word's pronunciation in the open model's dictionary (phones separated by
    // blanks); empty when it has none.
    using Pronunciation = std::function<QString(const QString& word)>;

    // Loads the acoustic model on the grammar's own thread; without it, no utterance
    // has a grammar answer.
    static std::unique_ptr<CommandGrammar> create(const QByteArray& acousticModelFolder);
    ~CommandGrammar();
    CommandGrammar(const CommandGrammar&) = delete;
    CommandGrammar& operator=(const CommandGrammar&) = delete;

    // Makes the grammar of the corpus's commands and strings on the grammar's thread,
    // after what was asked of it before and before the next utterance; meanwhile the
    // caller goes on. Words new to the grammar are looked up with `pronunciation`
    // here, on the caller's thread. A command or string with a word that has no
    // pronunciation is left out; when no grammar can be made, the utterances that
    // follow have no grammar answer.
    void use(const PhraseModel::Corpus& corpus, const Pronunciation& pronunciation);

    // The utterance, decoded on the grammar's thread as the audio comes.
    void startUtterance();
    void process(const int16_t* samples, size_t count);
    // The grammar's answer, once its thread has decoded all audio given: none when it
    // failed or has no grammar.
    std::future<std::optional<Hypothesis>> endUtterance();

    class Thread;

private:
    CommandGrammar() = default;
    // On the grammar's thread.
    void load(const QByteArray& acousticModelFolder);
    bool make(const QList<std::pair<QString, QString>>& newWords, const QStringList& vocabulary,
              const QList<PhraseModel::Corpus::Command>& commands, const QList<QList<int>>& strings);

    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Thread> m_thread;
    QSet<QString> m_offered;      // words looked up for the grammar (the caller's side)
    QSet<QString> m_known;        // words the grammar's dictionary holds (the grammar's side)
    QSet<QString> m_withoutTitle; // the commands without a title (the grammar's side)
    bool m_hasGrammar = false;
};
