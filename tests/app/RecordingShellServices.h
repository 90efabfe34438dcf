/*
 * Stands in for the shell's services by doing none of their work and keeping what was asked for a
 * test to read back. Calls and events go to separate lists, so the order between the two is not
 * kept, and pulls and page releases are only counted.
 */
#pragma once

#include "ui/shell/ShellServices.h"

#include <QStringList>

// Notes every call, in order: "tray", "voice", "voice down", "parser", "updater",
// "profile <token>"; events as "<name>" or "<name> <page>".
class RecordingShellServices final : public ShellServices
{
public:
    void installTray() override { calls.append(QStringLiteral("tray")); }
    void setUpVoice() override { calls.append(QStringLiteral("voice")); }
    void tearDownVoice() override { calls.append(QStringLiteral("voice down")); }
    void startUpdater() override { calls.append(QStringLiteral("updater")); }
    void syncPendingProfile(const QString& token) override { calls.append(QStringLiteral("profile ") + token); }
    void logEvent(const QString& name, const QJsonObject& properties) override
    {
        // A missing or non-string page reads as empty, leaving the name alone.
        const QString page = properties.value(QStringLiteral("page")).toString();
        events.append(page.isEmpty() ? name : name + u' ' + page);
    }
    void launchPull() override { ++launchPulls; }
    void releaseLeftPage() override { ++pageReleases; }

    QStringList calls;
    QStringList events;
    int launchPulls = 0;
    int pageReleases = 0;
};
