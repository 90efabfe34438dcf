#pragma once

#include "platform/HotkeySource.h"

// A hotkey source driven by the test: press() reports a new held set.
class FakeHotkeySource final : public HotkeySource
{
    Q_OBJECT
public:
    using HotkeySource::HotkeySource;

    bool start() override
    {
        ++starts;
        running = true;
        return global;
    }
    void stop() override { running = false; }

    // Reports `held` as the modifiers held now (only while started, as a real source).
    void hold(HotkeySource::Modifiers held)
    {
        if (running)
            Q_EMIT modifiersChanged(held);
    }

    bool global = true;
    bool running = false;
    int starts = 0;
};
