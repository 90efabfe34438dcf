#pragma once

#include "platform/CaptureWriter.h"
#include "platform/SpeechAudio.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

// What the app asks of FFmpeg. Its libraries, and the hundred it brings, would cost
// every process ~18 MB from launch, so they live in a module of their own that is
// loaded the first time a recording is made or audio is converted, and stays.
class MediaCodecs
{
public:
    virtual ~MediaCodecs() = default;

    // An AAC recording in an MPEG-4 file on the open, locked descriptor `fd` (closed
    // with the recording), or why it cannot be made.
    virtual std::variant<std::shared_ptr<CaptureRecording>, QString>
    openRecording(int fd, const QString& path, const AudioFormat& format, int bitRate) = 0;
    virtual std::optional<SpeechAudio::Samples> decodeFile(const QString& path) = 0;
    // None when `from` cannot be converted.
    virtual std::unique_ptr<SpeechAudio::Converter> converter(const AudioFormat& from) = 0;

    // The codecs, loaded once by whichever thread asks first (`PlatformModule`). Null
    // when the module cannot be loaded; `error` then says why.
    static MediaCodecs* load(QString* error = nullptr);
};

// The module's one entry point: `extern "C" MediaCodecs* pendroMediaCodecs()`.
