#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

#include "SignInServices.h"

// One sign-in page's state: the e-mail one-time-code steps, the busy flag and
// message, and which account the page knows as signed in. A page made anew
// starts from the beginning; nothing here is stored.
class SignInPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SignInServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(View view READ view NOTIFY changed)
    Q_PROPERTY(Step step READ step NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    // Every change passes through the code filter; the field shows what was kept.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString knownEmail READ knownEmail NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(QString verifyLabel READ verifyLabel NOTIFY changed)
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

    View view() const;
    Step step() const { return m_step; }
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString code() const { return m_code; }
    void setCode(const QString& typed);
    bool busy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    bool signedIn() const { return knownEmailIfAny().has_value(); }
    QString knownEmail() const { return knownEmailIfAny().value_or(QString()); }
    bool canSend() const { return !m_email.isEmpty() && !m_busy; }
    bool canVerify() const;
    QString sendLabel() const;
    QString verifyLabel() const;
    QString title() const;

    // Return in the e-mail field and the send button; nothing while the e-mail is empty.
    Q_INVOKABLE void sendCode();
    // Return in the code field and the verify button; nothing without six characters.
    Q_INVOKABLE void verify();
    Q_INVOKABLE void back();
    // Nothing while another operation runs.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    std::optional<QString> knownEmailIfAny() const { return m_verifiedEmail ? m_verifiedEmail : m_storedEmail; }
    void refreshStoredEmail();
    QCoro::Task<> runSendCode();
    QCoro::Task<> runVerify();
    QCoro::Task<> runSignOut();

    QPointer<SignInServices> m_services;
    QMetaObject::Connection m_notification;
    Step m_step = Step::Email;
    QString m_email;
    QString m_code;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_verifiedEmail; // the session verified here
    std::optional<QString> m_storedEmail;   // the session stored on this machine
    int m_signOuts = 0;
};
