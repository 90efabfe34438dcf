/*
 * Captures the default microphone on a thread of its own and hands the sound on in chunks of equal
 * size. QtAudioInput is the caller's side: it picks the device and format, then runs the worker's
 * start and stop on the audio thread with blocking calls, so both must be called from another
 * thread. The worker gathers what the device delivers, cuts it into chunks and passes them to
 * deliver(), which calls the current sink on the audio thread. Only the sink is shared between the
 * threads, under a mutex.
 */
#include "platform/desktop/QtAudioInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMutexLocker>

namespace {

const QString noMicrophone = QStringLiteral("No microphone available.");

// The device's own format, in a sample type chunks can carry.
std::optional<QAudioFormat> deviceFormat(const QAudioDevice& device)
{
    if (device.isNull())
        return std::nullopt;
    QAudioFormat format = device.preferredFormat();
    // Chunks carry only Int16 or Float32, so a device that prefers another sample type, such as
    // Int32, is asked for Float instead.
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
    explicit AudioCaptureWorker(QtAudioInput& input) : m_input(input) {}

    std::optional<QString> start(const QAudioDevice& device, const QAudioFormat& format)
    {
        m_format = toAudioFormat(format);
        m_chunkBytes = qsizetype(AudioInput::chunkFrames) * m_format.bytesPerFrame();
        m_source = new QAudioSource(device, format, this);
        m_device = m_source->start();
        // A failed start leaves no source behind, so stop() then has nothing to do and a later
        // start() begins afresh.
        if (!m_device || m_source->error() != QAudio::NoError) {
            const QString why = QStringLiteral("The audio input could not start (error %1).").arg(int(m_source->error()));
            delete m_source;
            m_source = nullptr;
            return why;
        }
        connect(m_device, &QIODevice::readyRead, this, &AudioCaptureWorker::read);
        return std::nullopt;
    }

    void stop()
    {
        if (!m_source)
            return;
        // Fetches what the device still holds before the rest is cut; with 4-byte frames, 10
        // pending bytes then give a last chunk of 8.
        read();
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

private:
    void read()
    {
        if (!m_device)
            return;
        m_pending += m_device->readAll();
        // With chunks of 400 bytes, 1000 pending bytes give two chunks, and the last 200 wait for
        // the next read.
        qsizetype at = 0;
        for (; m_pending.size() - at >= m_chunkBytes; at += m_chunkBytes)
            m_input.deliver(AudioChunk{m_format, m_pending.mid(at, m_chunkBytes)});
        m_pending.remove(0, at);
    }

    QtAudioInput& m_input;
    QAudioSource* m_source = nullptr;
    QIODevice* m_device = nullptr;
    AudioFormat m_format;
    qsizetype m_chunkBytes = 0;
    QByteArray m_pending;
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
    // The source has to go while the audio thread still runs its event loop; after quit() the
    // blocking call in stop() would find nobody to answer it.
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
    // A second start succeeds without touching the capture, and its sink is dropped; replaceSink()
    // is the way to change it.
    if (m_running)
        return std::nullopt;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const auto format = deviceFormat(device);
    if (!format)
        return noMicrophone;
    // The sink is in place before the device starts, so the first chunk has somewhere to go.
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
    if (!m_running)
        return;
    // The sink is cleared only after this returns, since the worker delivers its last chunk during
    // the call.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
    m_running = false;
    replaceSink({});
}

void QtAudioInput::deliver(const AudioChunk& chunk)
{
    // The copy keeps the sink alive and is called outside the lock, so a sink may itself call
    // replaceSink(). A replaced sink can still be finishing its last chunk.
    std::shared_ptr<ChunkSink> sink;
    {
        QMutexLocker lock(&m_sinkMutex);
        sink = m_sink;
    }
    if (sink)
        (*sink)(chunk);
}
