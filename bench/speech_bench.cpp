// The on-device recognizer: decoding speed with the phrase-biased model, the wait
// from the key's release to the final transcript, the first press with the model not
// in memory, and rebuilding the phrase model.
// Speech is made with flite at start (flite and sox must be installed).
#include "platform/SpeechDecoder.h"
#include "platform/PocketSphinxRecognizer.h"
#include "platform/SpeechAudio.h"
#include "voice/parse/SpokenCommands.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
                              "security audit", "kotlin client"};
    const char* kinds[] = {"draft", "review", "cleanup", "planning", "follow up"};
    QStringList titles;
    for (const char* subject : subjects) {
        for (const char* kind : kinds)
            titles << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(subject), QString::fromLatin1(kind)).arg(variant);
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
        QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                                                    QString::fromLatin1(utterance), QStringLiteral("-o"), wav});
        QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                                  QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"),
                                                  QStringLiteral("-e"), QStringLiteral("floating-point"),
                                                  QStringLiteral("-b"), QStringLiteral("32"), raw});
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
        auto recognizer = std::make_unique<PocketSphinxRecognizer>(
            PocketSphinxRecognizer::Options{QString(), spokenCommands()});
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

} // namespace
