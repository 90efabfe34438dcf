#pragma once

#include "platform/AudioInput.h"

#include <mutex>
#include <utility>

// A microphone the test speaks into: feed() hands chunks to the sink on the
// calling thread, as the audio thread would.
class FakeAudioInput final : public AudioInput
{
public:
    Permission permission() const override { return m_permission; }
    AudioFormat format() const override { return m_format; }

    std::optional<QString> start(ChunkSink sink) override
    {
        ++starts;
        if (m_startError)
            return m_startError;
        {
            std::lock_guard lock(m_mutex);
            m_sink = std::move(sink);
            m_running = true;
        }
        feed(heardOnStart);
        return std::nullopt;
    }
    void replaceSink(ChunkSink sink) override
    {
        std::lock_guard lock(m_mutex);
        m_sink = std::move(sink);
    }
    void stop() override
    {
        std::function<void()> drained;
        {
            std::lock_guard lock(m_mutex);
            m_sink = {};
            m_running = false;
            drained = std::exchange(m_drained, nullptr);
        }
        if (drained)
            drained();
    }
    // Drained at once, unless `holdFinish`: then feed() goes on reaching the sink
    // until drain() (the sound server's late audio).
    void finish(std::chrono::milliseconds limit, std::function<void()> drained) override
    {
        lastFinishLimit = limit;
        {
            std::lock_guard lock(m_mutex);
            const bool wasRunning = std::exchange(m_running, false);
            if (holdFinish && wasRunning) {
                m_drained = std::move(drained);
                return;
            }
            m_sink = {};
        }
        drained();
    }
    void drain()
    {
        std::function<void()> drained;
        {
            std::lock_guard lock(m_mutex);
            m_sink = {};
            drained = std::exchange(m_drained, nullptr);
        }
        if (drained)
            drained();
    }
    bool finishing() const
    {
        std::lock_guard lock(m_mutex);
        return bool(m_drained);
    }
    bool isRunning() const override { return m_running; }

    // `frames` frames of silence in the current format, in chunks of chunkFrames.
    void feed(qint64 frames)
    {
        while (frames > 0) {
            const qint64 n = std::min<qint64>(frames, chunkFrames);
            AudioChunk chunk{m_format, QByteArray(int(n * m_format.bytesPerFrame()), '\0')};
            std::lock_guard lock(m_mutex);
            if (m_sink)
                m_sink(chunk);
            frames -= n;
        }
    }
    // `pcm` in the current format, in chunks of chunkFrames, as the microphone heard it.
    void play(const QByteArray& pcm)
    {
        const qsizetype step = qsizetype(chunkFrames) * m_format.bytesPerFrame();
        for (qsizetype at = 0; at < pcm.size(); at += step) {
            std::lock_guard lock(m_mutex);
            if (m_sink)
                m_sink(AudioChunk{m_format, pcm.mid(at, step)});
        }
    }
    // As when the device goes away while capturing.
    void dropOut()
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }

    void setPermission(Permission p) { m_permission = p; }
    void setFormat(AudioFormat f) { m_format = f; }
    void setStartError(std::optional<QString> e) { m_startError = std::move(e); }

    int starts = 0;
    // Frames the microphone hears as soon as it opens, before start() returns.
    qint64 heardOnStart = 0;
    bool holdFinish = false;
    std::chrono::milliseconds lastFinishLimit{0};

private:
    Permission m_permission = Permission::Authorized;
    AudioFormat m_format{16000, 1, AudioFormat::SampleType::Int16};
    std::optional<QString> m_startError;
    mutable std::mutex m_mutex;
    ChunkSink m_sink;
    std::function<void()> m_drained;
    bool m_running = false;
};
