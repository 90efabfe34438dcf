#include "platform/speech/PocketSphinxDecoder.h"

#include "platform/speech/CommandGrammar.h"
#include "platform/speech/HeardWords.h"
#include "platform/speech/PhraseModel.h"
#include "platform/speech/Pronouncer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcSpeech, "pendro.speech")
// Both models' answers and scores for each utterance, for tuning the choice between them.
Q_LOGGING_CATEGORY(lcChoice, "pendro.speech.choice", QtInfoMsg)

namespace {

const char* const searchName = "biased";
// How much better a frame the open model's path must score for its words to stand
// against the grammar's. The grammar's path pays for each of its choices as if all
// were alike, so even a command it hears right scores below the open model's path,
// by up to about 8.5 a frame on the test voices; speech it cannot say, by 13 and
// more (a new title, open speech).
constexpr int openBetterPerFrame = 11;
// How much better a frame the open model's words must fit than the grammar's run
// of phones, when no part of the utterance is a command, to be taken as speech:
// hums, coughs and noise fit words by less, speech by 12 and more.
constexpr int wordsBetterPerFrame = 8;
// How much better a frame the open model's path may score against a command none of
// whose words it heard: such commands said were within 4.3 a frame on the voices
// tuned on, fillers and hums forced onto a command ("huh" as "heading out", a hum as
// "stop") 7.5 to 11.
constexpr double unheardBetterPerFrame = 7.5;
// How far a frame the phones of a command without a title, none of whose words the
// open model heard, may fall below the best the acoustic model has for each frame:
// such commands said were within 62.9 a frame on the voices tuned on, fillers forced
// onto one ("er um" as "wrap up") 66.3 and more.
constexpr double unheardBelowBestPerFrame = 64.5;
// How long a word the open model heard must be (0.2 s) for the grammar to have missed
// it when its path has none there.
constexpr int leftOutFrames = 20;
const char* const unknownWord = "<UNK>";

// Sounds people make that say nothing: both models may hear them, as a path of
// their own, and no transcript keeps them.
const QStringList fillerWords{QStringLiteral("hmm"), QStringLiteral("hm"), QStringLiteral("um"),  QStringLiteral("umm"),
                              QStringLiteral("uh"),  QStringLiteral("mm"), QStringLiteral("mhm"), QStringLiteral("ah"),
                              QStringLiteral("er"),  QStringLiteral("huh")};

bool isFiller(const QString& word)
{
    return fillerWords.contains(word);
}

QString withoutFillers(const QString& text)
{
    QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    words.removeIf(isFiller);
    return words.join(u' ');
}

// A word as the dictionary has it, without an alternate's mark: "the(2)" is "the".
QString baseWord(const QString& word)
{
    const qsizetype mark = word.indexOf(u'(');
    return mark > 0 ? word.left(mark) : word;
}

// Silences, noises, the grammar's empty steps ("(NULL)") and fillers say nothing.
bool isSpeech(const QString& word)
{
    return !word.isEmpty() && word[0] != u'<' && word[0] != u'[' && word[0] != u'(' && !isFiller(baseWord(word));
}

// A word the open model heard where the grammar's path holds no speech at all: its
// command leaves out something said ("i'm stepping out for a sec" as "stepping
// away" and silence). Short words ("to", "the") at a command's edges go either way.
bool leavesSpeechOut(const QList<HeardWord>& grammar, const QList<HeardWord>& open)
{
    return std::any_of(open.begin(), open.end(), [&](const HeardWord& word) {
        return isSpeech(word.word) && word.end - word.start + 1 >= leftOutFrames
               && std::none_of(grammar.begin(), grammar.end(), [&](const HeardWord& said) {
                      return isSpeech(said.word) && said.start <= word.end && word.start <= said.end;
                  });
    });
}

// A frame a state: a phone's three states take at least three frames.
constexpr int fewestFramesPerPhone = 3;

// The grammar's command without the words it squeezed in where nothing of them was
// said: a word the open model did not hear, over no more frames than its phones can
// take ("huh" heard as "that's" and an "it" of three hundredths of a second a phone;
// a "with" nobody said before a title).
QString withoutSqueezedWords(const QList<HeardWord>& grammar, const QString& open,
                             const std::function<QString(const QString&)>& pronunciation)
{
    const QStringList openWords = open.split(u' ', Qt::SkipEmptyParts);
    QStringList kept;
    for (const HeardWord& said : grammar) {
        if (!isSpeech(said.word))
            continue;
        const qsizetype phones = pronunciation(said.word).split(u' ', Qt::SkipEmptyParts).size();
        if (openWords.contains(said.word) || said.end - said.start + 1 > fewestFramesPerPhone * phones)
            kept << said.word;
    }
    return kept.join(u' ');
}

// How far below the best the acoustic model has for each frame the command's words
// fit, a frame on average: every senone is scored, and each frame's scores are taken
// relative to its best.
double belowBestPerFrame(const QList<HeardWord>& grammar)
{
    double below = 0;
    int frames = 0;
    for (const HeardWord& said : grammar) {
        if (isSpeech(said.word)) {
            below -= said.acoustic;
            frames += said.end - said.start + 1;
        }
    }
    return frames > 0 ? below / frames : 0;
}

// How many of the command's phones are among the open model's: a command misheard
// as words that sound like it ("pause" as "cause", "stop" as "still", "done" as
// "honest") keeps most of them, a filler forced onto one ("uh" as "stop" where the
// open model heard "the") next to none.
qsizetype phonesInCommon(const QStringList& command, QStringList open)
{
    qsizetype common = 0;
    for (const QString& phone : command)
        common += open.removeOne(phone);
    return common;
}

bool sharesAWord(const QString& command, const QString& open)
{
    const QStringList openWords = open.split(u' ', Qt::SkipEmptyParts);
    const QStringList commandWords = command.split(u' ', Qt::SkipEmptyParts);
    return std::any_of(commandWords.begin(), commandWords.end(),
                       [&](const QString& word) { return openWords.contains(word); });
}

// The open model heard more words than the grammar's command has, and none of
// them: talk the grammar could only force onto a command ("let me grab some water"
// as "all done").
bool isTalk(const QString& command, const QString& open)
{
    return open.split(u' ', Qt::SkipEmptyParts).size() >= command.split(u' ', Qt::SkipEmptyParts).size() + 2
           && !sharesAWord(command, open);
}

// The grammar heard a command with a title not in the list, and the open model
// another word where the grammar has the command's first: "start the incident
// report" under a fan's hiss as "stop the incident three four". The two disagree on
// which command was said.
bool disagreeOnTheCommand(const QString& command, const QList<HeardWord>& grammar, const QList<HeardWord>& open)
{
    const QString first = command.section(u' ', 0, 0);
    const auto said = std::find_if(grammar.begin(), grammar.end(), [&](const HeardWord& w) { return w.word == first; });
    const auto heard = std::find_if(open.begin(), open.end(), [](const HeardWord& w) { return isSpeech(w.word); });
    return said != grammar.end() && heard != open.end() && baseWord(heard->word) != first && heard->start <= said->end
           && said->start <= heard->end;
}

QByteArray modelPath(const QString& folder, const char* name)
{
    return QDir(folder).filePath(QString::fromLatin1(name)).toLocal8Bit();
}

ngram_model_t* readArpa(cmd_ln_t* config, logmath_t* logmath, const QByteArray& text)
{
    QTemporaryFile arpa(QDir::temp().filePath(QStringLiteral("pendro-phrases-XXXXXX.arpa")));
    if (!arpa.open() || arpa.write(text) < 0 || !arpa.flush())
        return nullptr;
    return ngram_model_read(config, arpa.fileName().toLocal8Bit().constData(), NGRAM_ARPA, logmath);
}

} // namespace

std::unique_ptr<PocketSphinxDecoder> PocketSphinxDecoder::create(const QString& modelFolder, QStringList commands,
                                                                 const QStringList& contextualStrings)
{
    if (!SpeechDecoders::modelPresent(modelFolder))
        return nullptr;
    std::unique_ptr<PocketSphinxDecoder> decoder(new PocketSphinxDecoder);
    decoder->m_modelFolder = modelFolder;
    decoder->m_commands = std::move(commands);
    for (const QString& filler : fillerWords)
        decoder->m_commands << filler;
    decoder->m_commands << QStringLiteral("uh um") << QStringLiteral("um uh") << QStringLiteral("hmm hmm")
                        << QStringLiteral("uh huh");
    const QByteArray hmm = modelPath(modelFolder, "en-us");
    // The library's log is one global file that "-logfn" reopens (closing the one
    // another decoder may be writing to): it is switched off once, for all.
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });
    // It loads on its own thread meanwhile.
    decoder->m_grammar = CommandGrammar::create(hmm);
    // No dictionary yet: which of its words the search can use depends on the
    // generic model, read next. One pass: no flat second pass or lattice best path
    // when the utterance ends (they took most of the time from the release to the
    // final words, about 120 of 160 ms), and the first pass weighs the language
    // model as the second did (without it, trailing silence became words: "reports
    // and"); its path has the score the command grammar's answer is weighed against.
    // Every senone is scored, as in the grammar's decoder, so that the two compare.
    decoder->m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-fwdflat", "no", "-bestpath",
                                    "no", "-lw", "8.5", "-compallsen", "yes", nullptr);
    if (!decoder->m_config)
        return nullptr;
    decoder->m_decoder = ps_init(decoder->m_config);
    if (!decoder->m_decoder)
        return nullptr;
    const QByteArray lm = modelPath(modelFolder, "en-us.lm.bin");
    decoder->m_generic =
        ngram_model_read(decoder->m_config, lm.constData(), NGRAM_AUTO, ps_get_logmath(decoder->m_decoder));
    if (!decoder->m_generic
        || !decoder->loadDictionary(QDir(modelFolder).filePath(QStringLiteral("cmudict-en-us.dict"))))
        return nullptr;
    // Strings the phrase model cannot take must not cost the whole recognizer.
    if (!decoder->buildSearch(contextualStrings) && (contextualStrings.isEmpty() || !decoder->buildSearch({})))
        return nullptr;
    return decoder;
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    m_grammar.reset();
    if (m_decoder && m_inUtterance)
        ps_end_utt(m_decoder);
    if (m_set)
        ngram_model_free(m_set);
    if (m_generic)
        ngram_model_free(m_generic);
    if (m_decoder)
        ps_free(m_decoder);
    if (m_config)
        cmd_ln_free_r(m_config);
}

// The search only ever holds words a language model knows, and every search is
// built over the whole dictionary: it is loaded with the generic model's words
// alone, and the others are kept aside until a phrase model uses them.
bool PocketSphinxDecoder::loadDictionary(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    QByteArray known;
    known.reserve(text.size());
    const int32 unknown = ngram_unknown_wid(m_generic);
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(text.constData() + at, end - at);
        at = end + 1;
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            continue;
        const QByteArrayView entry = line.first(blank);
        const qsizetype paren = entry.indexOf('(');
        const QByteArray word = (paren > 0 ? entry.first(paren) : entry).toByteArray();
        if (ngram_wid(m_generic, word.constData()) != unknown) {
            known += line;
            known += '\n';
        } else {
            m_asideWords[QString::fromUtf8(word)] << line.toByteArray();
        }
    }
    QTemporaryFile dictionary(QDir::temp().filePath(QStringLiteral("pendro-dictionary-XXXXXX.dict")));
    if (!dictionary.open() || dictionary.write(known) < 0 || !dictionary.flush())
        return false;
    return ps_load_dict(m_decoder, dictionary.fileName().toLocal8Bit().constData(), nullptr, nullptr) >= 0;
}

bool PocketSphinxDecoder::useContextualStrings(const QStringList& contextualStrings)
{
    if (m_hasSearch && contextualStrings == m_strings)
        return true;
    return buildSearch(contextualStrings);
}

// The phrase model must know its words' pronunciations before the search is built
// from it, or the search drops them. A new word gets every pronunciation it may be
// said with, the others as the dictionary's alternates "word(2)", "word(3)".
void PocketSphinxDecoder::addMissingWords(const QStringList& words)
{
    QStringList missing;
    for (const QString& word : words) {
        if (m_knownWords.contains(word))
            continue;
        if (isKnown(word))
            m_knownWords.insert(word);
        else
            missing << word;
    }
    // Words kept aside from the dictionary come back with all its pronunciations.
    QStringList unheard;
    for (const QString& word : std::as_const(missing)) {
        QList<QByteArray> lines = m_asideWords.take(word);
        // The word itself first: the library aborts on an alternate whose base word is missing.
        const QByteArray base = word.toUtf8() + ' ';
        const auto first =
            std::find_if(lines.begin(), lines.end(), [&](const QByteArray& line) { return line.startsWith(base); });
        if (first == lines.end()) {
            unheard << word;
            continue;
        }
        std::rotate(lines.begin(), first, first + 1);
        for (const QByteArray& line : std::as_const(lines)) {
            const qsizetype blank = line.indexOf(' ');
            ps_add_word(m_decoder, line.left(blank).constData(), line.mid(blank + 1).trimmed().constData(), FALSE);
        }
    }
    if (unheard.isEmpty())
        return;
    const QHash<QString, QStringList> found = Pronouncer::pronunciations(unheard);
    // In the order they came, not the hash's (seeded anew in every process): the
    // dictionary's word ids, and so what a search hears, are the same in every run.
    for (const QString& word : unheard) {
        const QStringList said = found.value(word);
        for (qsizetype i = 0; i < said.size(); ++i) {
            const QString entry = i == 0 ? word : QStringLiteral("%1(%2)").arg(word).arg(i + 1);
            // Adding to the dictionary is what counts: with no search set, no
            // language model takes the word, and the generic model stays as it was.
            ps_add_word(m_decoder, entry.toUtf8().constData(), said[i].toLatin1().constData(), FALSE);
            // The library aborts on an alternate whose base word is missing.
            if (i == 0 && !isKnown(word))
                break;
        }
    }
}

bool PocketSphinxDecoder::isKnown(const QString& word) const
{
    return !pronunciation(word).isEmpty();
}

bool PocketSphinxDecoder::buildSearch(const QStringList& contextualStrings)
{
    if (m_inUtterance)
        return false;
    const PhraseModel::Corpus corpus(m_commands, contextualStrings);
    QStringList fresh;
    for (const QString& word : corpus.vocabulary()) {
        if (!m_phraseWordSet.contains(word)) {
            m_phraseWordSet.insert(word);
            m_phraseWords << word;
            fresh << word;
        }
    }

    // Building the search takes most of a rebuild (its tree of every word the
    // generic model knows). It holds every word of every phrase model so far: while
    // no word comes that the generic model does not know, the new phrase model takes
    // the old one's place in it.
    const int32 unknown = ngram_unknown_wid(m_generic);
    const bool searchHoldsEveryWord = m_hasSearch && std::all_of(fresh.begin(), fresh.end(), [&](const QString& word) {
                                          return ngram_wid(m_generic, word.toUtf8().constData()) != unknown;
                                      });
    // A search to build anew is built while the phrase model is counted and read on
    // a worker (reading a model only reads the settings and the log table).
    std::future<ngram_model_t*> counted =
        std::async(searchHoldsEveryWord ? std::launch::deferred : std::launch::async, [&] {
            return readArpa(m_config, ps_get_logmath(m_decoder), PhraseModel::arpaTrigrams(corpus, m_phraseWords));
        });
    const auto dropCounted = qScopeGuard([&] {
        if (ngram_model_t* phrases = counted.valid() ? counted.get() : nullptr)
            ngram_model_free(phrases);
    });
    if (!searchHoldsEveryWord) {
        // New words go into the language models of every search there is: the old
        // search goes first, so the generic model never takes them.
        ps_unset_search(m_decoder, searchName);
        m_hasSearch = false;
        addMissingWords(m_phraseWords);
    }
    // Every word has its pronunciations now: the grammar is made on its own thread
    // while the search is built here.
    if (m_grammar)
        m_grammar->use(corpus, [this](const QString& word) { return pronunciation(word); });
    if (!searchHoldsEveryWord && !buildSearchOverWords())
        return false;

    ngram_model_t* phrases = counted.get();
    if (!phrases) {
        qCWarning(lcSpeech) << "the phrase model could not be read";
        return false;
    }
    // Weighted as the search weighted the models in the set when it was made.
    int32 logWip = 0;
    const float32 lw = ngram_model_get_weights(m_generic, &logWip);
    ngram_model_apply_weights(phrases, lw, float32(logmath_exp(ps_get_logmath(m_decoder), logWip)));
    replacePhraseModel(phrases);
    m_hasSearch = true;
    m_strings = contextualStrings;
    return true;
}

// A search over a model of the phrase words alone, built while the phrase model is
// counted, which then takes that model's place.
bool PocketSphinxDecoder::buildSearchOverWords()
{
    ngram_model_t* words = readArpa(m_config, ps_get_logmath(m_decoder), PhraseModel::arpaUnigrams(m_phraseWords));
    if (!words || !mapVocabulary(words))
        return false;
    return ps_set_lm(m_decoder, searchName, m_set) >= 0 && ps_set_search(m_decoder, searchName) >= 0;
}

QString PocketSphinxDecoder::pronunciation(const QString& word) const
{
    char* phones = ps_lookup_word(m_decoder, word.toUtf8().constData());
    const QString found = QString::fromLatin1(phones);
    ckd_free(phones);
    return found;
}

// Takes the phrase model's reference.
void PocketSphinxDecoder::replacePhraseModel(ngram_model_t* phrases)
{
    char generic[] = "generic";
    char phrase[] = "phrases";
    ngram_model_free(ngram_model_set_remove(m_set, phrase, TRUE));
    ngram_model_set_add(m_set, phrases, phrase, 1.0f, TRUE);
    // Removing and adding rescale the weights; they are set again, exactly.
    const char* names[] = {generic, phrase};
    const float32 weights[] = {0.5f, 0.5f};
    ngram_model_set_interp(m_set, names, weights);
}

// The generic model and the phrase model, half and half, in one set kept for the
// decoder's life: building a set merges and sorts the generic model's whole
// vocabulary, which the search does again when it wraps the set. Later phrase
// models take the old one's place, and the set gets the merged vocabulary
// unsorted. Takes the phrase model's reference.
bool PocketSphinxDecoder::mapVocabulary(ngram_model_t* phrases)
{
    if (!m_set) {
        char generic[] = "generic";
        char phrase[] = "phrases";
        char* names[] = {generic, phrase};
        const float32 weights[] = {0.5f, 0.5f};
        ngram_model_t* models[] = {m_generic, phrases};
        m_set = ngram_model_set_init(m_config, models, names, weights, 2);
        ngram_model_free(phrases);
        if (!m_set)
            return false;
    } else {
        replacePhraseModel(phrases);
    }
    // A set as made only borrows its words from its models: once this phrase model
    // gives way to the next, the words only it had (a dictionary's "velmora") would
    // point at freed text, and the next model would be mapped through it (such words
    // lost, at random a word scored out of bounds). Mapped here, the set holds copies.

    if (m_genericWords.empty()) {
        const int32 count = int32(ngram_model_get_counts(m_generic)[0]);
        m_genericWords.reserve(count);
        for (int32 i = 0; i < count; ++i) {
            const char* word = ngram_word(m_generic, i);
            if (qstrcmp(word, unknownWord) != 0)
                m_genericWords.push_back(word);
        }
    }
    // The unknown word first, as a merged vocabulary has it: words the models lack map to it.
    std::vector<const char*> words{unknownWord};
    words.reserve(m_genericWords.size() + 64);
    words.insert(words.end(), m_genericWords.begin(), m_genericWords.end());
    const int32 genericUnknown = ngram_unknown_wid(m_generic);
    const int32 phraseWords = int32(ngram_model_get_counts(phrases)[0]);
    for (int32 i = 0; i < phraseWords; ++i) {
        const char* word = ngram_word(phrases, i);
        if (qstrcmp(word, unknownWord) != 0 && ngram_wid(m_generic, word) == genericUnknown)
            words.push_back(word);
    }
    ngram_model_set_map_words(m_set, words.data(), int32(words.size()));
    return true;
}

bool PocketSphinxDecoder::startUtterance()
{
    if (m_inUtterance)
        endUtterance();
    m_inUtterance = ps_start_utt(m_decoder) >= 0;
    if (m_inUtterance && m_grammar)
        m_grammar->startUtterance();
    return m_inUtterance;
}

bool PocketSphinxDecoder::process(const int16_t* samples, size_t count)
{
    if (!m_inUtterance)
        return false;
    if (m_grammar)
        m_grammar->process(samples, count);
    return ps_process_raw(m_decoder, samples, count, FALSE, FALSE) >= 0;
}

QString PocketSphinxDecoder::hypothesis()
{
    const char* text = m_inUtterance ? ps_get_hyp(m_decoder, nullptr) : nullptr;
    return text ? QString::fromUtf8(text).simplified() : QString();
}

std::optional<QString> PocketSphinxDecoder::endUtterance()
{
    if (!m_inUtterance)
        return std::nullopt;
    m_inUtterance = false;
    // Both finish at once, each on its own thread.
    std::future<std::optional<CommandGrammar::Hypothesis>> grammarAnswer;
    if (m_grammar)
        grammarAnswer = m_grammar->endUtterance();
    if (ps_end_utt(m_decoder) < 0)
        return std::nullopt;
    int32 score = 0;
    const char* text = ps_get_hyp(m_decoder, &score);
    const QString open = text ? QString::fromUtf8(text).simplified() : QString();
    const std::optional<CommandGrammar::Hypothesis> grammar =
        grammarAnswer.valid() ? grammarAnswer.get() : std::nullopt;
    const int frames = std::max(1, ps_get_n_frames(m_decoder));
    const auto phonesOf = [this](const QString& words) {
        QStringList phones;
        for (const QString& word : words.split(u' ', Qt::SkipEmptyParts))
            phones << pronunciation(word).split(u' ', Qt::SkipEmptyParts);
        return phones;
    };
    if (grammar && lcChoice().isDebugEnabled()) {
        const auto spell = [](const QList<HeardWord>& words) {
            QStringList out;
            for (const HeardWord& w : words)
                out << QStringLiteral("%1[%2-%3 %4]").arg(w.word).arg(w.start).arg(w.end).arg(w.acoustic);
            return out.join(u' ');
        };
        qCDebug(lcChoice).noquote() << "open" << open << "|grammar" << grammar->text << "|outside" << grammar->outside
                                    << "|open better per frame" << double(score - grammar->score) / frames
                                    << "|without title" << grammar->withoutTitle << "|below best per frame"
                                    << belowBestPerFrame(grammar->words) << "|frames" << frames << "|open words"
                                    << spell(heardWords(m_decoder)) << "|grammar words" << spell(grammar->words);
    }
    if (grammar && !grammar->text.isEmpty() && !grammar->outside
        && score - grammar->score <= openBetterPerFrame * frames && !isTalk(grammar->text, open)) {
        const QString command = withoutFillers(grammar->text);
        // A filler alone is taken as it is: no words.
        if (command.isEmpty())
            return command;
        if (!sharesAWord(command, open)) {
            // A command none of whose words the open model heard, where the grammar
            // fits far worse, was not clearly said: a hum or a grunt forced onto
            // "stop". Nothing is heard rather than the open model's guess.
            if (score - grammar->score > unheardBetterPerFrame * frames)
                return QString();
            // Nor was a command without a title whose phones fit far below what the
            // audio sounds most like ("hmm hmm" forced onto "continue", "mm hmm" onto
            // "i am done"), or that the open model heard as words sounding nothing
            // like it.
            if (grammar->withoutTitle) {
                if (belowBestPerFrame(grammar->words) > unheardBelowBestPerFrame)
                    return QString();
                const QStringList commandPhones = phonesOf(command);
                if (2 * phonesInCommon(commandPhones, phonesOf(open)) < commandPhones.size())
                    return QString();
            }
        }
        if (!leavesSpeechOut(grammar->words, heardWords(m_decoder)))
            return withoutSqueezedWords(grammar->words, open,
                                        [this](const QString& word) { return pronunciation(word); });
    }
    // Nothing of it is a command, and the open model's words fit it barely better
    // than any run of phones: a hum, a cough, noise. Words that fit are speech.
    if (grammar && grammar->outside && grammar->text.isEmpty() && score - grammar->score < wordsBetterPerFrame * frames)
        return QString();
    // Where the two disagree on the command, neither is taken: nothing is heard rather
    // than a stop nobody said.
    if (grammar && grammar->outside && disagreeOnTheCommand(grammar->text, grammar->words, heardWords(m_decoder)))
        return QString();
    return withoutFillers(open);
}
