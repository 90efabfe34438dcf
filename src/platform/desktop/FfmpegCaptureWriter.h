#pragma once

#include "platform/CaptureWriter.h"

// Recordings written with FFmpeg's own AAC encoder into MPEG-4 files (the codecs'
// module is loaded by the first). Each file is
// created exclusively (0600) in the folder, which is made private (0700) first.
class FfmpegCaptureWriter final : public CaptureWriter
{
public:
    using CaptureWriter::CaptureWriter;

    std::variant<std::shared_ptr<CaptureRecording>, QString> start(const AudioFormat& format) override;
};
