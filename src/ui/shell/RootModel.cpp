/*
 * Derives the window's root from the onboarding flag, the backend flag and the stored session, and
 * owns the main content while that is the root. Changes arrive as direct calls or notifications,
 * refresh the cached flags and then pass through updateRoot(), the one place that swaps the root.
 * Starting the services is separate: it needs both onboarding done and appear() called, in either
 * order.
 */
#include "RootModel.h"

#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

RootModel::RootModel(Dependencies deps, ShellServices& services, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_services(services)
{
    m_onboardingDone = m_deps.defaults && m_deps.defaults->boolean(SettingsKeys::onboardingCompleted).value_or(false);
    m_hasAuthToken = hasStoredToken();
    if (m_deps.notifications) {
        connect(m_deps.notifications, &NotificationCenter::posted, this,
                [this](const QString& name) { onNotification(name); });
    }
    // This can already create the content, log app_open and call its appear(), so the services
    // must be ready for use before the model is constructed.
    updateRoot();
}

RootModel::~RootModel()
{
    // The content is a child, deleted by the QObject base only after this class's members are
    // gone. Taking it off screen here removes its key filter earlier.
    if (m_content)
        m_content->disappear();
}

bool RootModel::hasStoredToken() const
{
    const auto token = m_deps.tokens ? m_deps.tokens->keychainRead(TokenStore::tokenAccount) : std::nullopt;
    return token && !token->isEmpty();
}

void RootModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (m_onboardingDone)
        bootstrapServices();
}

void RootModel::sessionLoaded()
{
    refreshAuthState();
}

void RootModel::setOnboardingState(bool done)
{
    // Compared before the flag is overwritten, so a repeated "done" does not bootstrap again.
    // Done, reset and done again does: voice is set up twice, the tray installed once.
    const bool changed = done != m_onboardingDone;
    m_onboardingDone = done;
    m_hasAuthToken = hasStoredToken();
    updateRoot();
    if (changed && done && m_appeared)
        bootstrapServices();
}

void RootModel::handleOnboardingReset()
{
    m_services.tearDownVoice();
    setOnboardingState(false);
}

void RootModel::refreshAuthState()
{
    m_hasAuthToken = hasStoredToken();
    updateRoot();
}

void RootModel::bootstrapServices()
{
    ++m_bootstraps;
    if (!m_trayInstalled) {
        m_trayInstalled = true;
        m_services.installTray();
    }
    m_services.setUpVoice();
    if (!m_updaterStarted) {
        m_updaterStarted = true;
        m_services.startUpdater();
    }
}

void RootModel::recordAppOpen()
{
    m_services.logEvent(QStringLiteral("app_open"), {});
    if (!m_deps.hasBackend)
        return;
    const auto token = m_deps.tokens ? m_deps.tokens->keychainRead(TokenStore::tokenAccount) : std::nullopt;
    if (token && !token->isEmpty())
        m_services.syncPendingProfile(*token);
}

void RootModel::updateRoot()
{
    Root next = Root::Onboarding;
    if (m_onboardingDone) {
        // The order of the tests matters: without a backend, neither loading nor a missing token
        // may hold back the content. With a null token store, Starting is skipped and the sign-in
        // gate results.
        if (!m_deps.hasBackend)
            next = Root::Content;
        else if (m_deps.tokens && !m_deps.tokens->isLoaded())
            next = Root::Starting;
        else
            next = m_hasAuthToken ? Root::Content : Root::SignInGate;
    }
    // An unchanged root keeps the existing content, so a refreshed token does not lose the page
    // the user is on.
    if (next == m_root)
        return;
    if (m_content) {
        m_content->disappear();
        m_content->deleteLater();
        // deleteLater() leaves the object alive until the event loop runs, so the pointer is
        // cleared by hand; otherwise content() would still return the old one during rootChanged.
        m_content = nullptr;
    }
    m_root = next;
    if (m_root == Root::Content)
        m_content = new ContentViewModel(m_deps.content, m_services, this);
    Q_EMIT rootChanged();
    if (m_content) {
        // Logged ahead of appear(), so app_open precedes the first screen_view.
        recordAppOpen();
        m_content->appear();
    }
}

void RootModel::onNotification(const QString& name)
{
    if (name == QLatin1String(NotificationCenter::OnboardingCompleted))
        setOnboardingState(true);
    else if (name == QLatin1String(NotificationCenter::OnboardingReset))
        handleOnboardingReset();
    else if (name == QLatin1String(NotificationCenter::AuthStateChanged))
        refreshAuthState();
}
