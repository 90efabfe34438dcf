#pragma once

#include "Desktop.h"

#include <memory>

class UserDefaults;

// The Linux desktop's services: the system clock, the Secret Service, logind and
// the portal, X11 for the hotkey, Qt Multimedia for the microphone and FFmpeg for
// recordings (modules loaded at their first use), MPRIS for media players,
// PocketSphinx and the sentence model.
class LinuxDesktop final : public Desktop
{
public:
    explicit LinuxDesktop(const UserDefaults& defaults);
    ~LinuxDesktop() override;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
