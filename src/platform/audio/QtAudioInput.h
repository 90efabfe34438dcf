#pragma once

#include "platform/AudioInput.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

class AudioCaptureWorker;

// The default input through Qt Multimedia, captured on a thread of its own and
// handed on in chunks of `chunkFrames` frames in the device's own format (the last
// chunk before a stop may be shorter).
class QtAudioInput final : public AudioInput
{
public:
    QtAudioInput();
    ~QtAudioInput() override;

    Permission permission() const override;
    AudioFormat format() const override;
    std::optional<QString> start(ChunkSink sink) override;
    void replaceSink(ChunkSink sink) override;
    void stop() override;
    void finish(std::chrono::milliseconds limit, std::function<void()> drained) override;
    bool isRunning() const override { return m_running; }

    // How far the running stream's audio was behind the microphone at its last read.
    std::chrono::milliseconds latency() const { return m_latency; }

    // The sound server is asked to hand audio over in pieces this many chunks long.
    static constexpr int bufferChunks = 2;

    void deliver(const AudioChunk& chunk); // on the audio thread
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }

private:
    QThread m_thread;
    AudioCaptureWorker* m_worker = nullptr; // lives on m_thread
    QMutex m_sinkMutex;
    std::shared_ptr<ChunkSink> m_sink;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_finishing = false; // stopped, its last audio still coming in
    std::atomic<std::chrono::milliseconds> m_latency{};
};
