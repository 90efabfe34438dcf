#pragma once

#include "platform/Clock.h"

#include "platform/desktop/TrayItem.h"

#include <QObject>
#include <QString>

#include <functional>

class AppStore;
class Clock;
class TimeTick;
class Updater;
class UserDefaults;

// The tray item: the running task's time and title beside an icon, and a menu to
// stop it, mark it done, switch to another open task, open the window, check for
// updates and quit. Shown while "pendro.menuBar.enabled" reads true (absent, or
// anything but a boolean, reads true), following every change at once. The title
// is drawn again only when its text changes (whole minutes); it is worked out again
// at the turn of the running total's minute and, while the shared clock ticks
// (the window shows seconds), each second; the menu is rebuilt when the host is about to open it
// and whenever the tasks or the running task change, since some hosts never ask.
class MenuBarController : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        AppStore* store = nullptr;
        TimeTick* tick = nullptr;
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
        Updater* updater = nullptr;
        TrayItem* tray = nullptr; // none: there is no tray on this desktop
        std::function<void()> openMainWindow;
        std::function<void()> quit;
    };

    // The two icons, by their names in the app's symbol set.
    static inline const QString runningSymbol = QStringLiteral("record.circle.fill");
    static inline const QString idleSymbol = QStringLiteral("hourglass");

    explicit MenuBarController(Dependencies deps, QObject* parent = nullptr);

    // Only the first call has an effect.
    void install();
    bool isInstalled() const { return m_installed; }
    bool isEnabled() const { return m_enabled; }
    void applyEnabled();
    void refreshTitle();
    void rebuildMenu();
    // A chosen menu entry; it acts only on the state the entry showed.
    void trigger(const QString& action);

private:
    Dependencies m_deps;
    bool m_installed = false;
    // Read when the setting changes: the title is refreshed every second a
    // window shows seconds.
    bool m_enabled = true;
    QString m_lastTitle; // the key of the last drawn state
    Clock::TimerId m_minuteTimer = 0;
    QDateTime m_minuteDue;
};
