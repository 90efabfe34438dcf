#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The layout of PCM audio: interleaved frames of `channelCount` samples.
struct AudioFormat
{
    enum class SampleType { Int16, Float32 };

    int sampleRate = 0;
    int channelCount = 0;
    SampleType sampleType = SampleType::Float32;

    // A format with no channel or no positive rate means there is no input.
    bool isValid() const { return sampleRate > 0 && channelCount > 0; }
    int bytesPerSample() const { return sampleType == SampleType::Int16 ? 2 : 4; }
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One piece of microphone audio, in the format it was captured in.
struct AudioChunk
{
    AudioFormat format;
    QByteArray pcm; // whole frames, interleaved

    qint64 frames() const { return format.isValid() ? pcm.size() / format.bytesPerFrame() : 0; }
};

// The default audio input (the microphone). Chunks of about `chunkFrames` frames
// are handed to a sink on the input's own thread while it runs.
class AudioInput
{
public:
    enum class Permission { NotDetermined, Denied, Restricted, Authorized };

    // Called on the audio thread for every chunk; it must not block for long.
    using ChunkSink = std::function<void(const AudioChunk&)>;

    static constexpr int chunkFrames = 1024;

    virtual ~AudioInput() = default;

    // Whether the user lets this application use the microphone. Reading it asks nothing.
    virtual Permission permission() const = 0;
    // The input's format as it is now; invalid when there is no input device.
    virtual AudioFormat format() const = 0;

    // Starts capturing into `sink`. Returns the reason, in the platform's words,
    // when the input cannot start (then nothing is delivered).
    virtual std::optional<QString> start(ChunkSink sink) = 0;
    // Hands the following chunks to another sink; thread-safe. A chunk being
    // delivered finishes on the old one.
    virtual void replaceSink(ChunkSink sink) = 0;
    // Stops capturing. No chunk reaches the sink after it returns.
    virtual void stop() = 0;
    // Stops capturing once the audio up to this moment has come in: a sound server
    // may hand a new stream's audio over seconds late, and stopping at once would
    // lose what it still holds. Chunks go on reaching the sink until `drained` is
    // called, on the audio thread, at most `limit` later; a stop() meanwhile ends
    // it at once and calls `drained` before it returns. `drained` is called exactly
    // once, also when the input was not running. Not running from the call on.
    virtual void finish(std::chrono::milliseconds limit, std::function<void()> drained) = 0;
    virtual bool isRunning() const = 0;
};
