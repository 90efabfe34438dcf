#include "SignInPageModel.h"

#include "SignedInEmail.h"
#include "backend/AuthService.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "store/TextUnits.h"
#include "ui/onboarding/OneTimeCode.h"

SignInPageModel::SignInPageModel(QObject* parent) : QObject(parent) {}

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
    return m_step == Step::Code ? View::CodeStep : View::EmailStep;
}

void SignInPageModel::setEmail(const QString& email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void SignInPageModel::setCode(const QString& typed)
{
    const QString kept = OneTimeCode::filtered(typed, OneTimeCode::Keep::Numerals);
    if (kept == m_code && kept == typed)
        return;
    m_code = kept;
    Q_EMIT changed(); // also when only the field holds more than was kept
}

bool SignInPageModel::canVerify() const
{
    return !m_busy && TextUnits::characterCount(m_code) == OneTimeCode::length;
}

QString SignInPageModel::sendLabel() const
{
    return m_busy ? QStringLiteral("Sending…") : QStringLiteral("Send code");
}

QString SignInPageModel::verifyLabel() const
{
    return m_busy ? QStringLiteral("Verifying…") : QStringLiteral("Verify");
}

QString SignInPageModel::title() const
{
    return signedIn() ? QStringLiteral("You're all set") : QStringLiteral("Sign in to Pendro");
}

void SignInPageModel::sendCode()
{
    if (!m_services || !canSend())
        return;
    // Spaces and tabs trimmed from the ends could add neither sign: the text as
    // typed answers the same.
    if (!m_email.contains(u'@') || !m_email.contains(u'.')) {
        m_error = QStringLiteral("Enter a valid email address.");
        Q_EMIT changed();
        return;
    }
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    runSendCode();
}

QCoro::Task<> SignInPageModel::runSendCode()
{
    QPointer<SignInPageModel> self(this);
    // as typed: the service lower-cases and trims what it sends
    const auto sent = co_await m_services->auth().sendCode(m_email);
    if (!self)
        co_return;
    m_busy = false;
    if (sent) {
        m_step = Step::Code;
        m_error.reset();
    } else {
        m_error = AuthService::errorDescription(sent.error());
    }
    Q_EMIT changed();
}

void SignInPageModel::verify()
{
    if (!m_services || !canVerify())
        return;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    runVerify();
}

QCoro::Task<> SignInPageModel::runVerify()
{
    QPointer<SignInPageModel> self(this);
    const QPointer<SignInServices> services = m_services;
    const int signOuts = m_signOuts;
    const auto verified = co_await services->auth().verifyCode(m_email, m_code);
    if (!verified) {
        if (self) {
            m_busy = false;
            m_error = AuthService::errorDescription(verified.error()); // the code stays for another try
            Q_EMIT changed();
        }
        co_return;
    }
    const AuthService::VerifiedSession session = verified.value();
    if (self) {
        m_busy = false;
        m_verifiedEmail = session.email;
        m_step = Step::Done;
        Q_EMIT changed();
    }
    // The pull and the upload go on when the page has gone (the gate gives way
    // to the main window on the session just stored).
    if (!services)
        co_return;
    co_await services->pullAndUploadProfile(session.token);
    if (!self || !services)
        co_return;
    co_await services->clock().sleep(signedInPause, services);
    // A sign-out since then has reset the page; what was typed after it stays.
    if (!self || m_signOuts != signOuts)
        co_return;
    m_step = Step::Email;
    m_email.clear();
    m_code.clear();
    Q_EMIT changed();
}

void SignInPageModel::back()
{
    if (m_busy)
        return;
    m_step = Step::Email;
    m_code.clear();
    m_error.reset();
    Q_EMIT changed();
}

void SignInPageModel::signOut()
{
    if (!m_services || m_busy || m_services->signingOut())
        return;
    m_busy = true;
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
    m_busy = false;
    m_verifiedEmail.reset();
    m_step = Step::Email;
    m_email.clear();
    m_code.clear();
    m_error.reset();
    Q_EMIT changed();
}
