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
    bool isRunning() const override { return m_running; }

    void deliver(const AudioChunk& chunk); // on the audio thread

private:
    QThread m_thread;
    AudioCaptureWorker* m_worker = nullptr; // lives on m_thread
    QMutex m_sinkMutex;
    std::shared_ptr<ChunkSink> m_sink;
    std::atomic<bool> m_running = false;
};
