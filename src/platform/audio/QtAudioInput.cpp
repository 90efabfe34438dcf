#include "platform/audio/QtAudioInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMutexLocker>
#include <QTimer>

namespace {

const QString noMicrophone = QStringLiteral("No microphone available.");

// The device's own format, in a sample type chunks can carry.
std::optional<QAudioFormat> deviceFormat(const QAudioDevice& device)
{
    if (device.isNull())
        return std::nullopt;
    QAudioFormat format = device.preferredFormat();
    if (format.sampleFormat() != QAudioFormat::Int16 && format.sampleFormat() != QAudioFormat::Float)
        format.setSampleFormat(QAudioFormat::Float);
    if (format.sampleRate() <= 0 || format.channelCount() <= 0)
        return std::nullopt;
    return format;
}

AudioFormat toAudioFormat(const QAudioFormat& format)
{
    return {format.sampleRate(), format.channelCount(),
            format.sampleFormat() == QAudioFormat::Int16 ? AudioFormat::SampleType::Int16
                                                         : AudioFormat::SampleType::Float32};
}

} // namespace

// Owns the Qt audio source; every call runs on the audio thread.
class AudioCaptureWorker final : public QObject
{
public:
    explicit AudioCaptureWorker(QtAudioInput& input) : m_input(input), m_drainLimit(new QTimer(this))
    {
        m_drainLimit->setSingleShot(true);
        connect(m_drainLimit, &QTimer::timeout, this, &AudioCaptureWorker::stop);
    }

    std::optional<QString> start(const QAudioDevice& device, const QAudioFormat& format)
    {
        m_format = toAudioFormat(format);
        m_chunkBytes = qsizetype(AudioInput::chunkFrames) * m_format.bytesPerFrame();
        m_source = new QAudioSource(device, format, this);
        // Asked for a small buffer: a sound server's default for a record stream
        // may hold seconds of audio back, and the pill's words would lag that far.
        m_source->setBufferSize(m_chunkBytes * QtAudioInput::bufferChunks);
        m_bytesRead = 0;
        m_startLag = -1;
        m_since.start();
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError) {
            const QString why =
                QStringLiteral("The audio input could not start (error %1).").arg(int(m_source->error()));
            delete m_source;
            m_source = nullptr;
            return why;
        }
        connect(m_device, &QIODevice::readyRead, this, &AudioCaptureWorker::read);
        return std::nullopt;
    }

    // Reads on until the audio reaches the moment of the call, then stops.
    void finish(std::chrono::milliseconds limit, std::function<void()> drained)
    {
        m_drained = std::move(drained);
        m_finishAt = m_since.elapsed();
        read();
        if (m_drained)
            m_drainLimit->start(limit);
    }

    void stop()
    {
        m_drainLimit->stop();
        if (m_source) {
            pull();
            // what is left of the last chunk, in whole frames, still belongs to the audio
            const qsizetype whole = m_pending.size() - m_pending.size() % m_format.bytesPerFrame();
            if (whole > 0)
                m_input.deliver(AudioChunk{m_format, m_pending.left(whole)});
            m_pending.clear();
            m_source->stop();
            delete m_source;
            m_source = nullptr;
            m_device = nullptr;
        }
        if (const auto drained = std::exchange(m_drained, nullptr))
            drained();
    }

private:
    qint64 coveredMs() const { return m_bytesRead / m_format.bytesPerFrame() * 1000 / m_format.sampleRate; }

    // The audio read reaches the moment of the finish: its span, counted from where
    // the stream's audio begins, covers the time up to the finish. Where it begins is
    // known up to the quickest hand-over seen (a few ms), which is all the audio a
    // finish may miss; waiting for the server's next buffer on top of it kept every
    // released command about 50 ms longer. Before the first audio it cannot tell.
    bool reachedFinish() const { return m_startLag >= 0 && m_startLag + coveredMs() >= m_finishAt; }

    void read()
    {
        pull();
        if (m_drained && reachedFinish())
            stop();
    }

    void pull()
    {
        if (!m_device)
            return;
        const QByteArray data = m_device->readAll();
        if (data.isEmpty())
            return;
        m_bytesRead += data.size();
        // How far the stream is behind the microphone: the time since the start not
        // yet covered by the audio read. A sound server may begin a stream's audio
        // well after the start (PulseAudio's null sink up to 2 s), and it hands it
        // over a little late: the least lag seen is where the audio begins.
        const qint64 lag = std::max<qint64>(0, m_since.elapsed() - coveredMs());
        m_startLag = m_startLag < 0 ? lag : std::min(m_startLag, lag);
        m_input.setLatency(std::chrono::milliseconds(lag));
        m_pending += data;
        qsizetype at = 0;
        for (; m_pending.size() - at >= m_chunkBytes; at += m_chunkBytes)
            m_input.deliver(AudioChunk{m_format, m_pending.mid(at, m_chunkBytes)});
        m_pending.remove(0, at);
    }

    QtAudioInput& m_input;
    QTimer* m_drainLimit;
    QAudioSource* m_source = nullptr;
    QIODevice* m_device = nullptr;
    AudioFormat m_format;
    qsizetype m_chunkBytes = 0;
    QByteArray m_pending;
    QElapsedTimer m_since;
    qint64 m_bytesRead = 0;
    // Where the stream's audio begins, in ms after the start (-1: no audio yet).
    qint64 m_startLag = -1;
    qint64 m_finishAt = 0;
    std::function<void()> m_drained;
};

QtAudioInput::QtAudioInput()
{
    m_thread.setObjectName(QStringLiteral("audio input"));
    m_worker = new AudioCaptureWorker(*this);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

QtAudioInput::~QtAudioInput()
{
    stop();
    m_thread.quit();
    m_thread.wait();
}

AudioInput::Permission QtAudioInput::permission() const
{
    return Permission::Authorized; // the desktop gates nothing but the device's presence
}

AudioFormat QtAudioInput::format() const
{
    const auto format = deviceFormat(QMediaDevices::defaultAudioInput());
    return format ? toAudioFormat(*format) : AudioFormat{};
}

std::optional<QString> QtAudioInput::start(ChunkSink sink)
{
    if (m_running)
        return std::nullopt;
    stop(); // the audio of a finishing capture is not the new one's
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const auto format = deviceFormat(device);
    if (!format)
        return noMicrophone;
    replaceSink(std::move(sink));
    std::optional<QString> error;
    QMetaObject::invokeMethod(
        m_worker, [&] { error = m_worker->start(device, *format); }, Qt::BlockingQueuedConnection);
    m_running = !error;
    if (error)
        replaceSink({});
    return error;
}

void QtAudioInput::replaceSink(ChunkSink sink)
{
    auto next = sink ? std::make_shared<ChunkSink>(std::move(sink)) : nullptr;
    QMutexLocker lock(&m_sinkMutex);
    m_sink = std::move(next);
}

void QtAudioInput::stop()
{
    if (!m_running && !m_finishing)
        return;
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
    m_running = false;
    m_finishing = false;
    replaceSink({});
}

void QtAudioInput::finish(std::chrono::milliseconds limit, std::function<void()> drained)
{
    if (!m_running) {
        drained();
        return;
    }
    m_running = false;
    m_finishing = true;
    QMetaObject::invokeMethod(
        m_worker,
        [this, limit, drained = std::move(drained)] {
            m_worker->finish(limit, [this, drained] {
                replaceSink({});
                m_finishing = false;
                drained();
            });
        },
        Qt::QueuedConnection);
}

void QtAudioInput::deliver(const AudioChunk& chunk)
{
    std::shared_ptr<ChunkSink> sink;
    {
        QMutexLocker lock(&m_sinkMutex);
        sink = m_sink;
    }
    if (sink)
        (*sink)(chunk);
}
