#pragma once

#include "platform/AudioInput.h"

#include <QString>

#include <memory>

// What the app asks of the sound server. Qt Multimedia and the client libraries it
// brings (PulseAudio's, and the codecs they load) would cost every process ~2.3 MB
// from launch, so they live in a module of their own that is loaded the first time
// the microphone is used or asked after, and stays.
class AudioDevices
{
public:
    virtual ~AudioDevices() = default;

    // Whether the desktop offers any audio input.
    virtual bool hasInput() = 0;
    // The default input, not started.
    virtual std::unique_ptr<AudioInput> defaultInput() = 0;

    // The devices, loaded once by whichever thread asks first (`PlatformModule`).
    // Null when the module cannot be loaded; `error` then says why.
    static AudioDevices* load(QString* error = nullptr);
};

// The module's one entry point: `extern "C" AudioDevices* pendroAudioDevices()`.
