/*
 * Offers the Qt Multimedia audio input through the AudioDevices interface, reached by one exported
 * function with an unmangled name.
 */
#include "platform/AudioDevices.h"
#include "platform/audio/QtAudioInput.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {

class QtAudioDevices final : public AudioDevices
{
public:
    bool hasInput() override { return !QMediaDevices::audioInputs().isEmpty(); }
    std::unique_ptr<AudioInput> defaultInput() override { return std::make_unique<QtAudioInput>(); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) AudioDevices* pendroAudioDevices()
{
    // Built on the first call and shared by later ones; callers must not delete it.
    static QtAudioDevices devices;
    return &devices;
}
