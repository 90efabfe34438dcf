#pragma once

#include "ContentViewModel.h"
#include "ShellServices.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class NotificationCenter;
class TokenStore;
class UserDefaults;

// What the main window shows: onboarding until it is done, then the main content
// with a session or the sign-in gate without one (a build without a backend has
// nothing to sign in to: it always shows the main content). It also starts the
// services once onboarding is done (the tray and the update check only the first
// time), and follows the notifications that complete or reset onboarding and
// change the session.
class RootModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(Root root READ root NOTIFY rootChanged)
    // The main content while it is the root; null otherwise.
    Q_PROPERTY(ContentViewModel* content READ content NOTIFY rootChanged)
public:
    enum class Root {
        Starting, // the session is still being read from secure storage
        Onboarding,
        Content,
        SignInGate,
    };
    Q_ENUM(Root)

    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        TokenStore* tokens = nullptr;
        NotificationCenter* notifications = nullptr;
        bool hasBackend = true;
        // What each main content is made with.
        ContentViewModel::Dependencies content;
    };

    RootModel(Dependencies deps, ShellServices& services, QObject* parent = nullptr);
    ~RootModel() override;

    Root root() const { return m_root; }
    ContentViewModel* content() const { return m_content; }
    bool onboardingDone() const { return m_onboardingDone; }
    bool hasAuthToken() const { return m_hasAuthToken; }

    // The window's content is on screen: with onboarding done, the services start.
    void appear();
    // The session has been read from secure storage (or could not be).
    void sessionLoaded();

    void setOnboardingState(bool done);
    void handleOnboardingReset();
    void refreshAuthState();

    int bootstrapCount() const { return m_bootstraps; }

Q_SIGNALS:
    void rootChanged();

private:
    bool hasStoredToken() const;
    void bootstrapServices();
    void recordAppOpen();
    void updateRoot();
    void onNotification(const QString& name);

    Dependencies m_deps;
    ShellServices& m_services;
    bool m_onboardingDone = false;
    bool m_hasAuthToken = false;
    bool m_appeared = false;
    bool m_trayInstalled = false;
    bool m_updaterStarted = false;
    int m_bootstraps = 0;
    Root m_root = Root::Starting;
    QPointer<ContentViewModel> m_content;
};
