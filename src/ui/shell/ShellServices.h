#pragma once

#include <QJsonObject>
#include <QString>

// What the window's root and its main content start elsewhere in the app. The
// composition implements every call, so none can be left unwired.
class ShellServices
{
public:
    virtual ~ShellServices() = default;

    virtual void installTray() = 0;   // asked for at the first bootstrap only
    virtual void setUpVoice() = 0;    // every bootstrap
    virtual void tearDownVoice() = 0; // when onboarding is reset
    virtual void startUpdater() = 0;  // asked for at the first bootstrap only
    // The pending onboarding profile goes up with this session token.
    virtual void syncPendingProfile(const QString& token) = 0;
    // A product-analytics event with its properties.
    virtual void logEvent(const QString& name, const QJsonObject& properties) = 0;
    // The store's launch pull; it keeps itself to once per signed-in session.
    virtual void launchPull() = 0;
    // The page left is gone: what it alone used goes back (compiled types no page
    // uses, collected script objects, freed heap).
    virtual void releaseLeftPage() = 0;
};
