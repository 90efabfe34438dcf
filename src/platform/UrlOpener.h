#pragma once

#include <QUrl>

// Hands a web address to the desktop's handler for it (the user's browser).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // False when the desktop could not open it.
    virtual bool open(const QUrl& url) = 0;
};
