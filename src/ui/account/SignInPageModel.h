#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

#include "EmailCodeSignIn.h"
#include "SignInServices.h"

// One sign-in page's state: its e-mail one-time-code steps, what follows a
// verified code, and which account the page knows as signed in. A page made anew
// starts from the beginning; nothing here is stored.
class SignInPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SignInServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(EmailCodeSignIn* codeSignIn READ codeSignIn CONSTANT)
    Q_PROPERTY(View view READ view NOTIFY changed)
    Q_PROPERTY(Step step READ step NOTIFY changed)
    // The steps' or the sign-out's.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString knownEmail READ knownEmail NOTIFY changed)
    // The standalone card's title.
    Q_PROPERTY(QString title READ title NOTIFY changed)
public:
    enum class Step { Email, Code, Done };
    Q_ENUM(Step)
    // What the page shows.
    enum class View { EmailStep, CodeStep, SignedIn };
    Q_ENUM(View)

    static constexpr std::chrono::milliseconds signedInPause{1500};

    explicit SignInPageModel(QObject* parent = nullptr);

    SignInServices* services() const { return m_services; }
    void setServices(SignInServices* services);
    EmailCodeSignIn* codeSignIn() { return &m_codeSignIn; }

    View view() const;
    Step step() const;
    bool busy() const { return m_codeSignIn.busy() || m_signingOut; }
    bool signedIn() const { return knownEmailIfAny().has_value(); }
    QString knownEmail() const { return knownEmailIfAny().value_or(QString()); }
    QString title() const;

    // Nothing while another operation runs.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    std::optional<QString> knownEmailIfAny() const { return m_verifiedEmail ? m_verifiedEmail : m_storedEmail; }
    void refreshStoredEmail();
    static QCoro::Task<> afterSignIn(QPointer<SignInPageModel> self, QPointer<SignInServices> services,
                                     AuthService::VerifiedSession session);
    QCoro::Task<> runSignOut();

    QPointer<SignInServices> m_services;
    QMetaObject::Connection m_notification;
    EmailCodeSignIn m_codeSignIn;
    bool m_done = false; // verified here, until the pause after it ends
    bool m_signingOut = false;
    std::optional<QString> m_verifiedEmail; // the session verified here
    std::optional<QString> m_storedEmail;   // the session stored on this machine
    int m_signOuts = 0;
};
