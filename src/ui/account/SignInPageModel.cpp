#include "SignInPageModel.h"

#include "SignedInEmail.h"
#include "backend/AuthService.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

SignInPageModel::SignInPageModel(QObject* parent) : QObject(parent), m_codeSignIn(EmailCodeSignIn::Rules{}, this)
{
    connect(&m_codeSignIn, &EmailCodeSignIn::changed, this, &SignInPageModel::changed);
}

void SignInPageModel::setServices(SignInServices* services)
{
    if (m_services == services)
        return;
    disconnect(m_notification);
    m_services = services;
    if (m_services) {
        m_notification =
            connect(&m_services->notifications(), &NotificationCenter::posted, this, [this](const QString& name) {
                if (name == QLatin1String(NotificationCenter::AuthStateChanged))
                    refreshStoredEmail();
            });
    }
    m_codeSignIn.setAuth(m_services ? &m_services->auth() : nullptr,
                         [self = QPointer(this), services = m_services](const AuthService::VerifiedSession& session) {
                             afterSignIn(self, services, session);
                         });
    refreshStoredEmail(); // the page has just come on screen
    Q_EMIT servicesChanged();
}

void SignInPageModel::refreshStoredEmail()
{
    m_storedEmail = m_services ? signedInEmail(m_services->defaults(), m_services->tokens()) : std::nullopt;
    // The session verified here was ended elsewhere (the account page, an
    // expiry): the page must not go on showing it as signed in.
    if (m_services && !m_services->tokens().currentAuthToken())
        m_verifiedEmail.reset();
    Q_EMIT changed();
}

SignInPageModel::View SignInPageModel::view() const
{
    if (signedIn())
        return View::SignedIn;
    return m_codeSignIn.step() == EmailCodeSignIn::Step::Code ? View::CodeStep : View::EmailStep;
}

SignInPageModel::Step SignInPageModel::step() const
{
    if (m_done)
        return Step::Done;
    return m_codeSignIn.step() == EmailCodeSignIn::Step::Code ? Step::Code : Step::Email;
}

QString SignInPageModel::title() const
{
    return signedIn() ? QStringLiteral("You're all set") : QStringLiteral("Sign in to Pendro");
}

// The pull and the upload go on when the page has gone (the gate gives way to
// the main window on the session just stored).
QCoro::Task<> SignInPageModel::afterSignIn(QPointer<SignInPageModel> self, QPointer<SignInServices> services,
                                           AuthService::VerifiedSession session)
{
    int signOuts = 0;
    if (self) {
        self->m_verifiedEmail = session.email;
        self->m_done = true;
        signOuts = self->m_signOuts;
        Q_EMIT self->changed();
    }
    if (!services)
        co_return;
    co_await services->pullAndUploadProfile(session.token);
    if (!self || !services)
        co_return;
    co_await services->clock().sleep(signedInPause, services);
    // A sign-out since then has reset the page; what was typed after it stays.
    if (!self || self->m_signOuts != signOuts)
        co_return;
    self->m_done = false;
    self->m_codeSignIn.reset();
}

void SignInPageModel::signOut()
{
    if (!m_services || busy() || m_services->signingOut())
        return;
    m_signingOut = true;
    ++m_signOuts;
    Q_EMIT changed();
    runSignOut();
}

QCoro::Task<> SignInPageModel::runSignOut()
{
    QPointer<SignInPageModel> self(this);
    co_await m_services->signOut();
    if (!self)
        co_return;
    m_signingOut = false;
    m_verifiedEmail.reset();
    m_done = false;
    m_codeSignIn.reset();
}
