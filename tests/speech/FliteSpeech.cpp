#include "FliteSpeech.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool FliteSpeech::toolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

QString FliteSpeech::synthesize(const QString& folder, const QString& name, const QString& voice, const QString& text)
{
    const QString raw = QDir(folder).filePath(name + QStringLiteral("-flite.wav"));
    const QString padded = QDir(folder).filePath(name + QStringLiteral(".wav"));
    if (!run(QStringLiteral("flite"), {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), raw})
        || !run(QStringLiteral("sox"), {raw, padded, QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.3")}))
        return {};
    QFile::remove(raw);
    return padded;
}

QByteArray FliteSpeech::convert(const QString& wav, const AudioFormat& format)
{
    const QString out = wav + QStringLiteral(".raw");
    const bool isFloat = format.sampleType == AudioFormat::SampleType::Float32;
    if (!run(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                     QString::number(format.sampleRate), QStringLiteral("-c"),
                                     QString::number(format.channelCount), QStringLiteral("-e"),
                                     isFloat ? QStringLiteral("floating-point") : QStringLiteral("signed-integer"),
                                     QStringLiteral("-b"), isFloat ? QStringLiteral("32") : QStringLiteral("16"), out}))
        return {};
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::vector<AudioChunk> FliteSpeech::chunks(const QByteArray& pcm, const AudioFormat& format)
{
    std::vector<AudioChunk> out;
    const qsizetype step = qsizetype(AudioInput::chunkFrames) * format.bytesPerFrame();
    for (qsizetype at = 0; at < pcm.size(); at += step)
        out.push_back(AudioChunk{format, pcm.mid(at, step)});
    return out;
}

SpeechRecognizer::ResultHandler FliteSpeech::Results::handler()
{
    return [this](std::optional<SpeechRecognizer::Result> result, std::optional<SpeechRecognizer::Error> reason) {
        const std::lock_guard lock(m_mutex);
        ++reports;
        if (result)
            results.push_back(*result);
        if (reason)
            error = reason;
        if (reason || (result && result->isFinal))
            ended = true;
        m_changed.notify_all();
    };
}

bool FliteSpeech::Results::waitForEnd()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return ended; });
}
