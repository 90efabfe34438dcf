/*
 * Converts microphone chunks and whole files through the codecs loaded on demand, keeping one
 * converter while the chunk format stays the same.
 */
#include "platform/SpeechAudio.h"

#include "platform/MediaCodecs.h"

SpeechAudio::Resampler::Resampler() = default;
SpeechAudio::Resampler::~Resampler() = default;

bool SpeechAudio::Resampler::convert(const AudioChunk& chunk, Samples& out)
{
    if (!chunk.format.isValid())
        return false;
    if (!m_converter || chunk.format != m_format) {
        // Drained before the reset, so the tail of the old format's audio lands in out ahead of
        // the new.
        if (m_converter)
            flush(out);
        m_converter.reset();
        MediaCodecs* codecs = MediaCodecs::load();
        if (!codecs || !(m_converter = codecs->converter(chunk.format)))
            return false;
        // Recorded only on success; after a failure m_converter is null, so the next chunk tries
        // again.
        m_format = chunk.format;
    }
    return m_converter->run(reinterpret_cast<const uint8_t*>(chunk.pcm.constData()), int(chunk.frames()), out);
}

void SpeechAudio::Resampler::flush(Samples& out)
{
    if (m_converter)
        m_converter->run(nullptr, 0, out);
}

std::optional<SpeechAudio::Samples> SpeechAudio::decodeFile(const QString& path)
{
    MediaCodecs* codecs = MediaCodecs::load();
    return codecs ? codecs->decodeFile(path) : std::nullopt;
}
