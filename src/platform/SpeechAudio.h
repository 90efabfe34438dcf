#pragma once

#include "platform/AudioInput.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The recognizer hears 16 kHz mono 16-bit audio; these bring other audio to it.
namespace SpeechAudio {

inline constexpr int sampleRate = 16000;

using Samples = std::vector<int16_t>;

// One conversion from a fixed input format to the recognizer's.
class Converter
{
public:
    virtual ~Converter() = default;
    // Runs `frames` interleaved input frames through, appending to `out`; no input
    // and no frames drains what it holds back.
    virtual bool run(const uint8_t* input, int frames, Samples& out) = 0;
};

// Converts microphone chunks as they come; follows a change of their format.
// Not thread-safe: one caller at a time.
class Resampler
{
public:
    Resampler();
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False when the chunk's format cannot be converted.
    bool convert(const AudioChunk& chunk, Samples& out);
    // What the converter still holds back.
    void flush(Samples& out);

private:
    std::unique_ptr<Converter> m_converter;
    AudioFormat m_format;
};

// The whole of an audio file (any container and codec FFmpeg reads, WAV and
// AAC in MPEG-4 among them), converted. None when it cannot be read (nor when the
// codecs cannot be loaded).
std::optional<Samples> decodeFile(const QString& path);

} // namespace SpeechAudio
