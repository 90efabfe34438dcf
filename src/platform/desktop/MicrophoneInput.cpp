#include "platform/desktop/MicrophoneInput.h"

#include "platform/AudioDevices.h"

#include <QThreadPool>

MicrophoneInput::MicrophoneInput(Load load) : m_load(std::move(load))
{
    if (!m_load)
        m_load = [] { return AudioDevices::load(); };
}

MicrophoneInput::~MicrophoneInput() = default;

void MicrophoneInput::prepare()
{
    if (m_ready || m_preparing.exchange(true))
        return;
    // Only the devices: the input and the sound server's connection are made where
    // they are used.
    QThreadPool::globalInstance()->start([load = m_load] { load(); });
}

AudioInput* MicrophoneInput::input() const
{
    std::call_once(m_made, [this] {
        if (AudioDevices* devices = m_load())
            m_input = devices->defaultInput();
        m_ready = m_input.get();
    });
    return m_ready;
}

AudioInput::Permission MicrophoneInput::permission() const
{
    return Permission::Authorized; // the desktop gates nothing but the device's presence
}

AudioFormat MicrophoneInput::format() const
{
    AudioInput* made = input();
    return made ? made->format() : AudioFormat{};
}

std::optional<QString> MicrophoneInput::start(ChunkSink sink)
{
    AudioInput* made = input();
    return made ? made->start(std::move(sink)) : QStringLiteral("No microphone available.");
}

// Before the first start there is nothing to hand on, stop or finish: those never
// load the module.
void MicrophoneInput::replaceSink(ChunkSink sink)
{
    if (AudioInput* made = m_ready)
        made->replaceSink(std::move(sink));
}

void MicrophoneInput::stop()
{
    if (AudioInput* made = m_ready)
        made->stop();
}

void MicrophoneInput::finish(std::chrono::milliseconds limit, std::function<void()> drained)
{
    if (AudioInput* made = m_ready)
        made->finish(limit, std::move(drained));
    else
        drained();
}

bool MicrophoneInput::isRunning() const
{
    const AudioInput* made = m_ready;
    return made && made->isRunning();
}
