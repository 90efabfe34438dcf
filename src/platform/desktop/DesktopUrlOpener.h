#pragma once

#include "platform/UrlOpener.h"

// The desktop's URL handler (xdg-open or the portal, as Qt chooses).
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl& url) override;
};
