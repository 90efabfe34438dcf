#pragma once

#include "platform/SpeechAudio.h"

#include <QString>

#include <memory>
#include <optional>

// Audio brought to the recognizer's format with libswresample, files read with
// libavformat and libavcodec.
namespace FfmpegAudio {

std::unique_ptr<SpeechAudio::Converter> converter(const AudioFormat& from);
std::optional<SpeechAudio::Samples> decodeFile(const QString& path);

} // namespace FfmpegAudio
