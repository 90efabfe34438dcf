#pragma once

#include "backend/AuthService.h"
#include "ui/onboarding/OneTimeCode.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The e-mail one-time-code steps of a sign-in: the address, then the code, with
// the busy flag and the error to show. Onboarding's last page and the sign-in
// page each show one under their own `Rules`; what follows a verified code is
// their own (`Verified`).
class EmailCodeSignIn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the models of the pages that sign in")
    Q_PROPERTY(Step step READ step NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    // Every change passes through the code filter; the field shows what was kept.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(QString verifyLabel READ verifyLabel NOTIFY changed)
public:
    enum class Step { Email, Code };
    Q_ENUM(Step)

    struct Rules
    {
        OneTimeCode::Keep codeKeeps = OneTimeCode::Keep::Numerals;
        // True: an address without "@" or "." cannot be sent, and the address sent
        // (lower case, without spaces and tabs at its ends) replaces the one typed.
        // False: any address can be sent, and one without either is answered with
        // an error; the service tidies what it sends.
        bool checkAddressFirst = false;
        QString verifyText = QStringLiteral("Verify");
        // True: still busy once the code is verified, as what follows ends the flow.
        bool busyOnceVerified = false;
    };
    using Verified = std::function<void(const AuthService::VerifiedSession&)>;

    explicit EmailCodeSignIn(Rules rules, QObject* parent = nullptr);

    // The service that sends and verifies (nothing is sent without one), and what
    // follows a verified code: that runs even when this flow has gone meanwhile.
    void setAuth(AuthService* auth, Verified verified);

    Step step() const { return m_step; }
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString code() const { return m_code; }
    void setCode(const QString& typed);
    bool busy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    bool canSend() const;
    bool canVerify() const;
    QString sendLabel() const;
    QString verifyLabel() const;

    // Return in the e-mail field and the send button: nothing while it cannot send.
    Q_INVOKABLE void sendCode();
    // Return in the code field and the verify button: nothing without six characters.
    Q_INVOKABLE void verify();
    // Back to the e-mail step, the address kept; nothing while busy.
    Q_INVOKABLE void back();
    // An empty e-mail step.
    void reset();

Q_SIGNALS:
    void changed();

private:
    void setBusy(bool busy, std::optional<QString> error = std::nullopt);
    QCoro::Task<> runSendCode(QString address);
    QCoro::Task<> runVerify();

    Rules m_rules;
    Verified m_verified;
    QPointer<AuthService> m_auth;
    Step m_step = Step::Email;
    QString m_email;
    QString m_code;
    bool m_busy = false;
    std::optional<QString> m_error;
};
