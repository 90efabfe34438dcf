#pragma once

#include "platform/AudioInput.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class AudioDevices;

// The default input, made by the audio module (`AudioDevices`) at its first use:
// until push-to-talk is first pressed, no sound server library is loaded. Without
// the module there is no microphone, as without a device.
class MicrophoneInput final : public AudioInput
{
public:
    // Where the devices come from (null: none to be had); unset: the module.
    using Load = std::function<AudioDevices*()>;
    explicit MicrophoneInput(Load load = {});
    ~MicrophoneInput() override;

    Permission permission() const override;
    AudioFormat format() const override;
    std::optional<QString> start(ChunkSink sink) override;
    void replaceSink(ChunkSink sink) override;
    void stop() override;
    void finish(std::chrono::milliseconds limit, std::function<void()> drained) override;
    bool isRunning() const override;

private:
    // The module's input, made once; null when the module cannot be loaded.
    AudioInput* input() const;

    Load m_load;
    mutable std::once_flag m_made;
    mutable std::unique_ptr<AudioInput> m_input;
    mutable std::atomic<AudioInput*> m_ready = nullptr; // m_input once made
};
