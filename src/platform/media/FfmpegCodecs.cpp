/*
 * Offers the FFmpeg recorder, file decoder and sample converter through the MediaCodecs interface,
 * reached by one exported function with C linkage.
 */
#include "platform/MediaCodecs.h"
#include "platform/media/FfmpegAudio.h"
#include "platform/media/FfmpegRecording.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

class FfmpegCodecs final : public MediaCodecs
{
public:
    std::variant<std::shared_ptr<CaptureRecording>, QString>
    openRecording(int fd, const QString& path, const AudioFormat& format, int bitRate) override
    {
        return FfmpegRecording::open(fd, path, format, bitRate);
    }
    std::optional<SpeechAudio::Samples> decodeFile(const QString& path) override
    {
        return FfmpegAudio::decodeFile(path);
    }
    std::unique_ptr<SpeechAudio::Converter> converter(const AudioFormat& from) override
    {
        return FfmpegAudio::converter(from);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) MediaCodecs* pendroMediaCodecs()
{
    // Built on the first call and kept until the process ends; callers share this one object and
    // must not delete it.
    static FfmpegCodecs codecs;
    av_log_set_level(AV_LOG_ERROR); // the encoder's statistics are no one's concern
    return &codecs;
}
