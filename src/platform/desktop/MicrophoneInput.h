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
    // Where the devices come from (null: none to be had); unset: the module. It may
    // be called on any thread and more than once, and hands the same devices each time.
    using Load = std::function<AudioDevices*()>;
    explicit MicrophoneInput(Load load = {});
    ~MicrophoneInput() override;

    // Starts loading the devices on a worker thread (the module's libraries take
    // tens of milliseconds to map), so the first start waits for less of it. Any thread.
    void prepare();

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
    std::atomic<bool> m_preparing = false;
};
