/*
 * Renders sentences to WAV files, adds noise to them, turns them into raw PCM, and collects what a
 * recognizer reports about them. Outside programs do the speaking and converting, so the steps
 * pass files along in the caller's folder: a path from synthesize or synthesizeEspeak can go
 * through withFanNoise and then convert, whose bytes chunks cuts up. A step that fails hands back
 * an empty path or array. Results is separate from that path: its handler fills it under a mutex,
 * and waitForEnd blocks until the handler has seen the end.
 */
#include "FliteSpeech.h"

#include "platform/SpeechAudio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Blocks until the program ends. A program that cannot be started, crashes, exits with a code
// other than 0 or takes over 60 seconds counts as failed.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool FliteSpeech::sox(const QStringList& arguments)
{
    // Repeatable: sox dithers with a new seed in every run when it resamples, so
    // the same sentence would be new audio each time, and figures near a margin
    // would pass in one run and fail in the next.
    return run(QStringLiteral("sox"), QStringList{QStringLiteral("-R")} + arguments);
}

// Sox is needed even for flite's plain output, as synthesize pads with it.
bool FliteSpeech::toolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

bool FliteSpeech::espeakPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

QString FliteSpeech::synthesizeEspeak(const QString& folder, const QString& name, const QString& voice,
                                      int wordsPerMinute, const QString& text)
{
    // The program's own output gets a name apart from the result's, because sox cannot read and
    // write the same file.
    const QString raw = QDir(folder).filePath(name + QStringLiteral("-espeak.wav"));
    const QString padded = QDir(folder).filePath(name + QStringLiteral(".wav"));
    QStringList arguments{QStringLiteral("-v"), voice};
    // At 0 the option is left out, so that the voice speaks at its own rate.
    if (wordsPerMinute > 0)
        arguments << QStringLiteral("-s") << QString::number(wordsPerMinute);
    arguments << QStringLiteral("-w") << raw << text;
    if (!run(QStringLiteral("espeak-ng"), arguments)
        || !sox({raw, QStringLiteral("-r"), QStringLiteral("16000"), padded, QStringLiteral("pad"),
                 QStringLiteral("0.3"), QStringLiteral("0.3")}))
        return {};
    QFile::remove(raw);
    return padded;
}

QString FliteSpeech::withFanNoise(const QString& wav, double decibels)
{
    std::optional<SpeechAudio::Samples> samples = SpeechAudio::decodeFile(wav);
    if (!samples || samples->empty())
        return {};
    double energy = 0;
    for (int16_t sample : *samples)
        energy += double(sample) * sample;
    // The hiss's target RMS: at 20 decibels the factor is 10^-1, so speech with an RMS of 2000
    // gets a hiss of 200.
    const double level = std::sqrt(energy / double(samples->size())) * std::pow(10.0, -decibels / 20);

    // White noise through three one-pole filters: a -3 dB/octave slope, like the
    // broadband rush of a fan.
    std::mt19937 random(7);
    std::normal_distribution<double> white;
    std::vector<double> noise(samples->size());
    double b0 = 0, b1 = 0, b2 = 0, noiseEnergy = 0;
    for (double& value : noise) {
        // One draw feeds all three filters and the direct term; the filters differ in how long
        // they remember it.
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        value = b0 + b1 + b2 + w * 0.1848;
        noiseEnergy += value * value;
    }
    // Measured on the filtered noise, so the filters' own gain does not shift the level asked for.
    const double scale = level / std::sqrt(noiseEnergy / double(noise.size()));
    QByteArray pcm(qsizetype(samples->size() * sizeof(int16_t)), Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    // Clamped while still a double: speech near full scale plus hiss can leave the 16-bit range,
    // which the cast could not hold.
    for (size_t i = 0; i < samples->size(); ++i)
        out[i] = int16_t(std::clamp((*samples)[i] + noise[i] * scale, -32768.0, 32767.0));

    const QString raw = wav + QStringLiteral(".noisy.raw");
    // Drops the four characters of ".wav", so "0.wav" becomes "0-fan.wav"; the path must end in
    // such an extension.
    const QString noisy = wav.chopped(4) + QStringLiteral("-fan.wav");
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcm) != pcm.size())
        return {};
    // Closing flushes the buffered samples, which sox must find on disk.
    file.close();
    // Raw PCM has no header, so rate, encoding, width and channels are all spelled out for sox.
    if (!sox({QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
              QString::number(SpeechAudio::sampleRate), QStringLiteral("-e"), QStringLiteral("signed-integer"),
              QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"), raw, noisy}))
        return {};
    QFile::remove(raw);
    return noisy;
}

QString FliteSpeech::synthesize(const QString& folder, const QString& name, const QString& voice, const QString& text)
{
    const QString raw = QDir(folder).filePath(name + QStringLiteral("-flite.wav"));
    const QString padded = QDir(folder).filePath(name + QStringLiteral(".wav"));
    if (!run(QStringLiteral("flite"),
             {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), raw})
        || !sox({raw, padded, QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.3")}))
        return {};
    QFile::remove(raw);
    return padded;
}

QByteArray FliteSpeech::convert(const QString& wav, const AudioFormat& format)
{
    const QString out = wav + QStringLiteral(".raw");
    const bool isFloat = format.sampleType == AudioFormat::SampleType::Float32;
    if (!sox({wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
              QString::number(format.sampleRate), QStringLiteral("-c"), QString::number(format.channelCount),
              QStringLiteral("-e"), isFloat ? QStringLiteral("floating-point") : QStringLiteral("signed-integer"),
              QStringLiteral("-b"), isFloat ? QStringLiteral("32") : QStringLiteral("16"), out}))
        return {};
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// `format` must be the one `pcm` was converted to, as the step is counted in its frames. The last
// chunk may be shorter: PCM of two and a half steps gives three chunks, and empty PCM gives none.
std::vector<AudioChunk> FliteSpeech::chunks(const QByteArray& pcm, const AudioFormat& format)
{
    std::vector<AudioChunk> out;
    const qsizetype step = qsizetype(AudioInput::chunkFrames) * format.bytesPerFrame();
    for (qsizetype at = 0; at < pcm.size(); at += step)
        out.push_back(AudioChunk{format, pcm.mid(at, step)});
    return out;
}

// The handler keeps a pointer to this object, which must live as long as the handler can be
// called.
SpeechRecognizer::ResultHandler FliteSpeech::Results::handler()
{
    return [this](std::optional<SpeechRecognizer::Result> result, std::optional<SpeechRecognizer::Error> reason) {
        const std::lock_guard lock(m_mutex);
        ++reports;
        if (result)
            results.push_back(*result);
        if (reason)
            error = reason;
        // Partial results leave the wait going; an error ends it as a final result does.
        if (reason || (result && result->isFinal))
            ended = true;
        // Notified with the lock held, so a waiter cannot wake and destroy the condition variable
        // during this call.
        m_changed.notify_all();
    };
}

// The flag is checked before sleeping, so an end reported before this call is not missed, and a
// stray wake-up does not count as one.
bool FliteSpeech::Results::waitForEnd()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return ended; });
}
