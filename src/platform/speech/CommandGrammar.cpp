#include "platform/speech/CommandGrammar.h"

#include "platform/speech/PhraseModel.h"

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>

#include <QHash>
#include <QList>
#include <QLoggingCategory>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcGrammar, "pendro.speech.grammar")

namespace {

const char* const searchName = "commands";

// The acoustic model's speech phones, each a word of the grammar's own that no
// dictionary holds: a loop of them is the path for speech the grammar cannot say.
const char* const phones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
                              "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
                              "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};
const QString phoneWordMark = QStringLiteral("+");

QByteArray phoneWord(const char* phone)
{
    return '+' + QByteArray(phone).toLower() + '+';
}

// The chance of each phone, and of each title word, on a path outside the grammar:
// high enough that a title not in the list ("quarterly import") is heard as one,
// low enough that a listed one said plainly is not.
constexpr double outsidePhoneChance = 0.02;
constexpr double outsideWordChance = 0.01;

// A grammar as states and word arcs before it becomes the library's: the number of
// states must be known when it is made.
class GrammarGraph
{
public:
    static constexpr int start = 0;
    static constexpr int final = 1;
    static constexpr int noWord = -1;

    int addState() { return m_states++; }
    int stateCount() const { return m_states; }

    // The state the word leads to from `from`, made when it is new: words said in
    // the same order from the same state share their states.
    int follow(int from, int word)
    {
        const quint64 key = (quint64(quint32(from)) << 32) | quint32(word);
        auto it = m_next.constFind(key);
        if (it == m_next.constEnd()) {
            it = m_next.insert(key, addState());
            addArc(from, *it, word);
        }
        return *it;
    }
    // The words from `from`, the last one leading to `to`.
    void addPath(int from, const QList<int>& words, int to)
    {
        if (words.isEmpty()) {
            addArc(from, to, noWord);
            return;
        }
        int at = from;
        for (qsizetype i = 0; i + 1 < words.size(); ++i)
            at = follow(at, words[i]);
        addArc(at, to, words.last());
    }
    // Any run of these words from `from` to `to`: speech outside the grammar.
    void addPhoneLoop(int from, int to, const QList<int>& phoneWords)
    {
        const int loop = addState();
        addArc(from, loop, noWord);
        for (int phone : phoneWords)
            addArc(loop, loop, phone, true);
        addArc(loop, to, noWord);
    }
    void addArc(int from, int to, int word, bool outside = false)
    {
        // States and words stay far below 2^21.
        const quint64 key = (quint64(from) << 42) | (quint64(to) << 21) | quint64(word + 1);
        if (!m_arcKeys.contains(key)) {
            m_arcKeys.insert(key);
            m_arcs.push_back({from, to, word, outside});
        }
    }

    struct Arc
    {
        int from;
        int to;
        int word;             // noWord: a null transition
        bool outside = false; // a word of speech outside the grammar, of its own cost
    };
    const std::vector<Arc>& arcs() const { return m_arcs; }

private:
    int m_states = 2;
    QHash<quint64, int> m_next;
    QSet<quint64> m_arcKeys;
    std::vector<Arc> m_arcs;
};

} // namespace

struct CommandGrammar::Decoder
{
    ~Decoder()
    {
        if (ps && inUtterance)
            ps_end_utt(ps);
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }

    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    bool inUtterance = false;
    bool failed = false;
};

// Runs jobs in order on a thread of its own.
class CommandGrammar::Thread
{
public:
    Thread() : m_thread([this] { run(); }) {}
    ~Thread()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void post(std::function<void()> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    // The answer of `job`, run after everything posted before it.
    template <typename Result> std::future<Result> ask(std::function<Result()> job)
    {
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        std::future<Result> answer = task->get_future();
        post([task] { (*task)(); });
        return answer;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return; // audio still queued is not decoded for nobody
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

std::unique_ptr<CommandGrammar> CommandGrammar::create(const QByteArray& acousticModelFolder)
{
    std::unique_ptr<CommandGrammar> grammar(new CommandGrammar);
    grammar->m_thread = std::make_unique<Thread>();
    // Loaded on its own thread while the open model loads.
    grammar->m_thread->post([made = grammar.get(), acousticModelFolder] { made->load(acousticModelFolder); });
    return grammar;
}

void CommandGrammar::load(const QByteArray& acousticModelFolder)
{
    auto decoder = std::make_unique<Decoder>();
    // No dictionary: the grammar's words are added as it is made. Its answer is the
    // best path through the grammar; a lattice's best path would only cost time.
    // Every senone is scored, as in the open model, so that the two paths' scores
    // compare (each frame's scores are taken relative to the best one computed). A
    // word's alternate pronunciations are left to the open model: with them, making
    // the grammar of 500 titles took five times as long.
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModelFolder.constData(), "-bestpath", "no",
                                  "-compallsen", "yes", "-fsgusealtpron", "no", nullptr);
    if (!decoder->config)
        return;
    decoder->ps = ps_init(decoder->config);
    if (!decoder->ps)
        return;
    for (const char* phone : phones)
        ps_add_word(decoder->ps, phoneWord(phone).constData(), phone, FALSE);
    m_decoder = std::move(decoder);
}

CommandGrammar::~CommandGrammar()
{
    // The thread's jobs use the decoder: it goes first.
    m_thread.reset();
}

void CommandGrammar::use(const PhraseModel::Corpus& corpus, const Pronunciation& pronunciation)
{
    // Each new word with its pronunciation, in the corpus's order: added in a hash's
    // order (seeded anew in every process), the grammar's word ids would differ
    // from run to run, and so might what it hears.
    QList<std::pair<QString, QString>> newWords;
    for (const QString& word : corpus.vocabulary()) {
        if (!m_offered.contains(word)) {
            m_offered.insert(word);
            newWords.append({word, pronunciation(word)});
        }
    }
    m_thread->post(
        [this, newWords, vocabulary = corpus.vocabulary(), commands = corpus.commands(), strings = corpus.strings()] {
            if (!m_decoder)
                return;
            m_hasGrammar = make(newWords, vocabulary, commands, strings);
            if (!m_hasGrammar)
                qCWarning(lcGrammar) << "the command grammar could not be made";
        });
}

bool CommandGrammar::make(const QList<std::pair<QString, QString>>& newWords, const QStringList& vocabulary,
                          const QList<PhraseModel::Corpus::Command>& commands, const QList<QList<int>>& strings)
{
    for (const auto& [word, phones] : newWords) {
        if (!phones.isEmpty()
            && ps_add_word(m_decoder->ps, word.toUtf8().constData(), phones.toLatin1().constData(), FALSE) >= 0) {
            m_known.insert(word);
            // The same word outside the grammar, for a title not in the list.
            ps_add_word(m_decoder->ps, (phoneWordMark + word + phoneWordMark).toUtf8().constData(),
                        phones.toLatin1().constData(), FALSE);
        }
    }

    std::vector<bool> sayable(size_t(vocabulary.size()));
    for (qsizetype i = 0; i < vocabulary.size(); ++i)
        sayable[size_t(i)] = m_known.contains(vocabulary[i]);
    const auto canSay = [&](const QList<int>& words) {
        return std::all_of(words.begin(), words.end(), [&](int word) { return sayable[size_t(word)]; });
    };
    const int the = int(vocabulary.indexOf(QStringLiteral("the")));
    if (the < 0 || !sayable[size_t(the)])
        return false;

    // A title enters at its block's entry (with or without "the") and leaves at its
    // exit. The commands with words after the slot ("mark {} as done") have a block
    // of their own, whose exit leads only to those words: no other command takes them.
    GrammarGraph graph;
    // The phone words come after the corpus's.
    QStringList words = vocabulary;
    QList<int> phoneWords;
    for (const char* phone : phones) {
        phoneWords << int(words.size());
        words << QString::fromLatin1(phoneWord(phone));
    }
    // A title not in the list is said with the titles' words and any phones.
    QList<int> looseWords = phoneWords;
    {
        QSet<int> titleWords;
        for (const QList<int>& name : strings) {
            for (int word : name) {
                if (sayable[size_t(word)] && !titleWords.contains(word)) {
                    titleWords.insert(word);
                    looseWords << int(words.size());
                    words << phoneWordMark + vocabulary[word] + phoneWordMark;
                }
            }
        }
    }
    struct Block
    {
        int entry = -1;
        int exit = -1;
    };
    const auto makeBlock = [&] {
        Block block{graph.addState(), graph.addState()};
        const int titles = graph.addState();
        graph.addArc(block.entry, titles, GrammarGraph::noWord);
        graph.addArc(block.entry, titles, the);
        for (const QList<int>& name : strings) {
            if (canSay(name))
                graph.addPath(titles, name, block.exit);
        }
        // A title not in the list: "start" and words the grammar cannot say.
        graph.addPhoneLoop(block.entry, block.exit, looseWords);
        return block;
    };
    const bool anyTitle = std::any_of(strings.begin(), strings.end(), canSay);
    Block plain;
    Block tailed;
    bool anyCommand = false;
    for (const PhraseModel::Corpus::Command& command : commands) {
        if (!canSay(command.head) || !canSay(command.tail) || (command.hasSlot && !anyTitle))
            continue;
        anyCommand = true;
        if (!command.hasSlot) {
            graph.addPath(GrammarGraph::start, command.head, GrammarGraph::final);
            continue;
        }
        Block& block = command.tail.isEmpty() ? plain : tailed;
        if (block.entry < 0)
            block = makeBlock();
        graph.addPath(GrammarGraph::start, command.head, block.entry);
        if (!command.tail.isEmpty())
            graph.addPath(block.exit, command.tail, GrammarGraph::final);
    }
    if (!anyCommand)
        return false;
    m_withoutTitle.clear();
    for (const PhraseModel::Corpus::Command& command : commands) {
        if (!command.hasSlot && canSay(command.head)) {
            QStringList said;
            for (int word : command.head)
                said << vocabulary[word];
            m_withoutTitle.insert(said.join(u' '));
        }
    }
    if (anyTitle) {
        // A title on its own.
        if (plain.entry < 0)
            plain = makeBlock();
        graph.addArc(GrammarGraph::start, plain.entry, GrammarGraph::noWord);
        graph.addArc(plain.exit, GrammarGraph::final, GrammarGraph::noWord);
    }
    // Speech that is no command at all.
    graph.addPhoneLoop(GrammarGraph::start, GrammarGraph::final, phoneWords);

    logmath_t* lmath = ps_get_logmath(m_decoder->ps);
    const float32 lw = cmd_ln_float32_r(m_decoder->config, "-lw");
    fsg_model_t* fsg = fsg_model_init(searchName, lmath, lw, graph.stateCount());
    fsg->start_state = GrammarGraph::start;
    fsg->final_state = GrammarGraph::final;
    std::vector<int> wordIds(size_t(words.size()), -1);
    const int32 phoneCost = int32(logmath_log(lmath, outsidePhoneChance) * lw);
    const int32 looseWordCost = int32(logmath_log(lmath, outsideWordChance) * lw);
    // Every way on from a state is as likely as any other.
    std::vector<int> ways(size_t(graph.stateCount()), 0);
    for (const GrammarGraph::Arc& arc : graph.arcs())
        ++ways[size_t(arc.from)];
    for (const GrammarGraph::Arc& arc : graph.arcs()) {
        const bool isPhone = arc.word >= phoneWords.first() && arc.word <= phoneWords.last();
        const int32 logp = !arc.outside ? int32(logmath_log(lmath, 1.0 / ways[size_t(arc.from)]) * lw)
                                        : (isPhone ? phoneCost : looseWordCost);
        if (arc.word == GrammarGraph::noWord) {
            fsg_model_null_trans_add(fsg, arc.from, arc.to, logp);
            continue;
        }
        int& wordId = wordIds[size_t(arc.word)];
        if (wordId < 0)
            wordId = fsg_model_word_add(fsg, words[arc.word].toUtf8().constData());
        fsg_model_trans_add(fsg, arc.from, arc.to, logp, wordId);
    }
    const bool made = ps_set_fsg(m_decoder->ps, searchName, fsg) >= 0 && ps_set_search(m_decoder->ps, searchName) >= 0;
    fsg_model_free(fsg); // the search keeps its own reference
    return made;
}

void CommandGrammar::startUtterance()
{
    m_thread->post([this] {
        if (!m_decoder)
            return;
        Decoder& decoder = *m_decoder;
        if (decoder.inUtterance)
            ps_end_utt(decoder.ps);
        decoder.inUtterance = m_hasGrammar && ps_start_utt(decoder.ps) >= 0;
        decoder.failed = !decoder.inUtterance;
    });
}

void CommandGrammar::process(const int16_t* samples, size_t count)
{
    m_thread->post([this, audio = std::vector<int16_t>(samples, samples + count)] {
        if (!m_decoder)
            return;
        Decoder& decoder = *m_decoder;
        if (decoder.inUtterance && !decoder.failed)
            decoder.failed = ps_process_raw(decoder.ps, audio.data(), audio.size(), FALSE, FALSE) < 0;
    });
}

std::future<std::optional<CommandGrammar::Hypothesis>> CommandGrammar::endUtterance()
{
    return m_thread->ask<std::optional<Hypothesis>>([this]() -> std::optional<Hypothesis> {
        if (!m_decoder || !m_decoder->inUtterance)
            return std::nullopt;
        Decoder& decoder = *m_decoder;
        decoder.inUtterance = false;
        if (ps_end_utt(decoder.ps) < 0 || decoder.failed)
            return std::nullopt;
        Hypothesis hypothesis;
        const char* text = ps_get_hyp(decoder.ps, &hypothesis.score);
        if (!text)
            return std::nullopt;
        hypothesis.text = QString::fromUtf8(text).simplified();
        hypothesis.words = heardWords(decoder.ps);
        const QStringList said = hypothesis.text.split(u' ', Qt::SkipEmptyParts);
        QStringList inGrammar;
        for (const QString& word : said) {
            if (word.startsWith(phoneWordMark))
                hypothesis.outside = true;
            else
                inGrammar << word;
        }
        hypothesis.text = inGrammar.join(u' ');
        hypothesis.withoutTitle = !hypothesis.outside && m_withoutTitle.contains(hypothesis.text);
        return hypothesis;
    });
}
