#pragma once

#include "platform/UrlOpener.h"

#include <QList>

// Notes every address it is asked to open instead of starting a browser.
class FakeUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }

    QList<QUrl> opened;
};
