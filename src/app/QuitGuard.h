#pragma once

#include <functional>

class AppNotices;
class QWindow;

// The quit's last save. Whatever is still unsaved gets one more try; when that
// fails the user hears it: the window comes forward with the notice and the quit
// waits until every notice is read. The event loop has ended by then, so a loop of
// its own runs meanwhile.
class QuitGuard
{
public:
    struct Dependencies
    {
        std::function<bool()> retrySave; // true when nothing is left unsaved
        AppNotices* notices = nullptr;
        std::function<QWindow*()> window; // may give none
    };

    explicit QuitGuard(Dependencies deps);

    // False when the latest changes were lost (and the user has read so).
    bool saveBeforeQuit();

private:
    void waitUntilRead();

    Dependencies m_deps;
};
