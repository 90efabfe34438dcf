#include "platform/SpeechAudio.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

bool codecsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec");
}

// The codecs' module comes in with the first conversion and does the work.
TEST(MediaCodecsTest, TheFirstConversionLoadsTheCodecs)
{
    ASSERT_FALSE(codecsMapped()) << "this program should not link FFmpeg";

    SpeechAudio::Resampler resampler;
    SpeechAudio::Samples out;
    // 0.1 s of 48 kHz stereo float: 1,600 samples at 16 kHz mono
    const AudioChunk chunk{{48000, 2, AudioFormat::SampleType::Float32}, QByteArray(4800 * 2 * 4, '\0')};
    ASSERT_TRUE(resampler.convert(chunk, out));
    resampler.flush(out);
    EXPECT_NEAR(double(out.size()), 1600.0, 16.0);
    EXPECT_TRUE(codecsMapped());

    EXPECT_FALSE(resampler.convert(AudioChunk{{0, 0, AudioFormat::SampleType::Int16}, QByteArray(64, '\0')}, out));
}

} // namespace
