// The on-device recognizer: decoding speed with the phrase-biased model and the
// command grammar, the wait from the key's release to the final transcript, the
// first press with the model not in memory, and rebuilding the phrase model, beside
// a reference of the library alone.
// Speech is made with flite at start (flite and sox must be installed).
#include "platform/PocketSphinxRecognizer.h"
#include "platform/SpeechAudio.h"
#include "platform/SpeechDecoder.h"
#include "voice/parse/SpokenCommands.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>

namespace {

const char* const utterance = "switch back to the quarterly report";

QStringList fiftyTitles(int variant)
{
    const char* subjects[] = {"quarterly report", "figma wireframes", "budget review", "customer onboarding",
                              "terraform module", "postgres upgrade", "release notes", "hiring loop",
                              "security audit",   "kotlin client"};
    const char* kinds[] = {"draft", "review", "cleanup", "planning", "follow up"};
    QStringList titles;
    for (const char* subject : subjects) {
        for (const char* kind : kinds)
            titles
                << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(subject), QString::fromLatin1(kind)).arg(variant);
    }
    return titles;
}

struct Speech
{
    QTemporaryDir folder;
    QString wav;
    SpeechAudio::Samples samples; // 16 kHz mono
    QByteArray deviceAudio;       // 48 kHz stereo float, as a microphone gives it

    Speech()
    {
        wav = folder.filePath(QStringLiteral("command.wav"));
        const QString raw = folder.filePath(QStringLiteral("command.raw"));
        QProcess::execute(QStringLiteral("flite"),
                          {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                           QString::fromLatin1(utterance), QStringLiteral("-o"), wav});
        QProcess::execute(QStringLiteral("sox"),
                          {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                           QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-e"),
                           QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"), raw});
        samples = SpeechAudio::decodeFile(wav).value_or(SpeechAudio::Samples{});
        QFile file(raw);
        if (file.open(QIODevice::ReadOnly))
            deviceAudio = file.readAll();
    }
};

Speech& speech()
{
    static Speech made;
    return made;
}

// The machine's speed in the same run, for comparing figures across runs on a
// machine others load: the library alone, as installed (its own settings, the
// generic model, the whole dictionary), decoding the command. The others are best
// read as their ratio to this.
void BM_Reference_LibraryAloneDecodes(benchmark::State& state)
{
    const auto& samples = speech().samples;
    const QString folder = SpeechDecoders::defaultModelFolder();
    if (!SpeechDecoders::modelPresent(folder) || samples.empty())
        return state.SkipWithError("no model or no speech (flite, sox)");
    const QByteArray hmm = (folder + QStringLiteral("/en-us")).toLocal8Bit();
    const QByteArray lm = (folder + QStringLiteral("/en-us.lm.bin")).toLocal8Bit();
    const QByteArray dict = (folder + QStringLiteral("/cmudict-en-us.dict")).toLocal8Bit();
    err_set_logfp(nullptr);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), nullptr);
    ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
    if (!decoder)
        return state.SkipWithError("the library did not load its model");
    for (auto _ : state) {
        ps_start_utt(decoder);
        ps_process_raw(decoder, samples.data(), samples.size(), FALSE, FALSE);
        ps_end_utt(decoder);
        benchmark::DoNotOptimize(ps_get_hyp(decoder, nullptr));
    }
    ps_free(decoder);
    cmd_ln_free_r(config);
}
BENCHMARK(BM_Reference_LibraryAloneDecodes)->Unit(benchmark::kMillisecond)->Iterations(5);

// Seconds of decoding per second of audio, on the benchmark's own thread.
void BM_RealTimeFactor(benchmark::State& state)
{
    const auto& samples = speech().samples;
    SpeechDecoders* decoders = SpeechDecoders::load();
    auto decoder = decoders ? decoders->create(SpeechDecoders::defaultModelFolder(), spokenCommands(), {}) : nullptr;
    if (!decoder || samples.empty())
        return state.SkipWithError("no model or no speech (flite, sox)");
    decoder->useContextualStrings(fiftyTitles(0));
    double decoding = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        decoder->startUtterance();
        decoder->process(samples.data(), samples.size());
        benchmark::DoNotOptimize(decoder->endUtterance());
        decoding += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double audio = double(samples.size()) / SpeechAudio::sampleRate;
    state.counters["rtf"] = decoding / (audio * double(state.iterations()));
}
BENCHMARK(BM_RealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(5);

// From endAudio (the key released, all audio already decoded as it came) to the final result.
void BM_ReleaseToFinal(benchmark::State& state)
{
    PocketSphinxRecognizer recognizer({QString(), spokenCommands()});
    const QByteArray& pcm = speech().deviceAudio;
    if (!recognizer.isAvailable() || pcm.isEmpty())
        return state.SkipWithError("no model or no speech (flite, sox)");
    const QStringList titles = fiftyTitles(0);
    recognizer.prepare(titles);
    const AudioFormat format{48000, 2, AudioFormat::SampleType::Float32};
    const qsizetype step = AudioInput::chunkFrames * format.bytesPerFrame();
    for (auto _ : state) {
        state.PauseTiming();
        std::promise<QString> final;
        auto text = final.get_future();
        auto live = recognizer.startLive(format, titles, [&final](auto result, auto error) {
            if ((result && result->isFinal) || error)
                final.set_value(result ? result->text : QString());
        });
        for (qsizetype at = 0; at < pcm.size(); at += step)
            live->append(AudioChunk{format, pcm.mid(at, step)});
        recognizer.waitUntilIdle();
        state.ResumeTiming();
        live->endAudio();
        benchmark::DoNotOptimize(text.get());
    }
}
BENCHMARK(BM_ReleaseToFinal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first press with the model not in memory: loading it and the phrase model of
// 50 titles while the audio waits, up to the first partial result.
void BM_FirstPressToFirstPartial(benchmark::State& state)
{
    const QByteArray& pcm = speech().deviceAudio;
    if (!SpeechDecoders::modelPresent(SpeechDecoders::defaultModelFolder()) || pcm.isEmpty())
        return state.SkipWithError("no model or no speech (flite, sox)");
    const QStringList titles = fiftyTitles(0);
    const AudioFormat format{48000, 2, AudioFormat::SampleType::Float32};
    const qsizetype step = AudioInput::chunkFrames * format.bytesPerFrame();
    for (auto _ : state) {
        state.PauseTiming();
        auto recognizer =
            std::make_unique<PocketSphinxRecognizer>(PocketSphinxRecognizer::Options{QString(), spokenCommands()});
        recognizer->prepare(titles);
        recognizer->waitUntilIdle();
        std::promise<void> partial;
        auto heard = partial.get_future();
        bool told = false;
        state.ResumeTiming();
        auto live = recognizer->startLive(format, titles, [&](auto result, auto error) {
            if ((result || error) && !told) {
                told = true;
                partial.set_value();
            }
        });
        for (qsizetype at = 0; at < pcm.size(); at += step)
            live->append(AudioChunk{format, pcm.mid(at, step)});
        heard.wait();
        state.PauseTiming();
        live->cancel();
        recognizer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPressToFirstPartial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A new task list of 50 titles: phrases, trigram model, search rebuilt.
void BM_PhraseModelRebuild50Titles(benchmark::State& state)
{
    SpeechDecoders* decoders = SpeechDecoders::load();
    auto decoder = decoders ? decoders->create(SpeechDecoders::defaultModelFolder(), spokenCommands(), {}) : nullptr;
    if (!decoder)
        return state.SkipWithError("no model");
    int variant = 0;
    decoder->useContextualStrings(fiftyTitles(variant)); // the new words' pronunciations, once
    for (auto _ : state)
        decoder->useContextualStrings(fiftyTitles(++variant % 2));
}
BENCHMARK(BM_PhraseModelRebuild50Titles)->Unit(benchmark::kMillisecond)->Iterations(10);

// Titles of rare words, no word in two titles: every title brings words of its own
// into the phrase model. Taken from the dictionary, every so many lines, so some are
// words the generic model knows and some not; the lists of different variants (up
// to five) share no word either.
QStringList rareTitles(int count, int variant)
{
    constexpr int variants = 5;
    QFile file(SpeechDecoders::defaultModelFolder() + QStringLiteral("/cmudict-en-us.dict"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray word = line.left(line.indexOf(' '));
        if (word.size() >= 5 && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            words << QString::fromLatin1(word);
    }
    QStringList titles;
    const qsizetype step = words.size() / (qsizetype(count) * 3 * variants);
    const auto word = [&](int title, int place) {
        return words[((qsizetype(title) * 3 + place) * variants + variant) * step];
    };
    for (int i = 0; i < count; ++i)
        titles << word(i, 0) + u' ' + word(i, 1) + u' ' + word(i, 2);
    return titles;
}

// A new task list of 500 titles that share no words, both lists' words already
// pronounced, up to the decoder ready for an utterance with it (the command grammar
// is made on a thread of its own meanwhile).
void BM_PhraseModelRebuild500RareTitles(benchmark::State& state)
{
    SpeechDecoders* decoders = SpeechDecoders::load();
    auto decoder = decoders ? decoders->create(SpeechDecoders::defaultModelFolder(), spokenCommands(), {}) : nullptr;
    const QStringList lists[] = {rareTitles(500, 0), rareTitles(500, 1)};
    if (!decoder || lists[0].size() != 500)
        return state.SkipWithError("no model");
    decoder->useContextualStrings(lists[0]);
    decoder->useContextualStrings(lists[1]);
    int variant = 0;
    for (auto _ : state) {
        decoder->useContextualStrings(lists[variant++ % 2]);
        decoder->startUtterance();
        decoder->endUtterance();
    }
}
BENCHMARK(BM_PhraseModelRebuild500RareTitles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The same list seen for the first time: its new words are pronounced and the
// search is built anew with them.
void BM_PhraseModelFirst500RareTitles(benchmark::State& state)
{
    SpeechDecoders* decoders = SpeechDecoders::load();
    auto decoder = decoders ? decoders->create(SpeechDecoders::defaultModelFolder(), spokenCommands(), {}) : nullptr;
    if (!decoder)
        return state.SkipWithError("no model");
    int variant = 2;
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList titles = rareTitles(500, variant++);
        state.ResumeTiming();
        decoder->useContextualStrings(titles);
        decoder->startUtterance();
        decoder->endUtterance();
    }
}
BENCHMARK(BM_PhraseModelFirst500RareTitles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
