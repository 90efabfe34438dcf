#pragma once

#include "net/Expected.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

class AppStore;
class AuthService;
class Clock;
class NotificationCenter;
struct OutboxParking;
class SyncOutbox;
class TokenStore;
class UserDefaults;

// What every sign-in page works with, made once by the app; each page makes its
// own SignInPageModel over it. The sequences that must outlive a page (what
// follows a sign-in, the sign-out) run here, so a page that goes away midway
// leaves them to finish.
class SignInServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    // A sign-out and an account deletion each run once at a time; one does not
    // wait for the other.
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY endingChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY endingChanged)
    // False in a build without a backend: there is no account, the data stays local.
    Q_PROPERTY(bool hasBackend READ hasBackend CONSTANT)
public:
    // Sends the pending onboarding profile with a session token.
    using UploadProfile = std::function<QCoro::Task<>(QString token)>;

    static constexpr std::chrono::milliseconds outboxWaitLimit{5000};
    static constexpr std::chrono::milliseconds outboxCheckInterval{150};

    SignInServices(AuthService& auth, AppStore& store, TokenStore& tokens, SyncOutbox& outbox,
                   NotificationCenter& notifications, UserDefaults& defaults, Clock& clock, UploadProfile uploadProfile,
                   QObject* parent = nullptr);

    AuthService& auth() const { return m_auth; }
    AppStore& store() const { return m_store; }
    SyncOutbox& outbox() const { return m_outbox; }
    const UploadProfile& uploadProfile() const { return m_uploadProfile; }
    bool signingOut() const { return m_signingOut; }
    bool deleting() const { return m_deleting; }
    bool hasBackend() const;
    TokenStore& tokens() const { return m_tokens; }
    NotificationCenter& notifications() const { return m_notifications; }
    UserDefaults& defaults() const { return m_defaults; }
    Clock& clock() const { return m_clock; }

    // After a sign-in: the store's launch pull, then the pending profile with
    // the new token. Neither reports a failure.
    QCoro::Task<> pullAndUploadProfile(QString token);
    // Gives the outbox up to 5 s to send what it holds, tells the backend the
    // stored token is done with (nothing is sent without one), then clears the
    // session on this machine. What the outbox still holds stays in the user's
    // queue for their next sign-in. Nothing happens while a sign-out runs.
    QCoro::Task<> signOut();
    // Deletes the account on the backend; then the queue is dropped and the
    // session cleared. On failure the session, the data and the queue stay, and
    // the text to show is returned. Nothing happens while a deletion runs (the
    // answer is then an empty text).
    QCoro::Task<Expected<void, QString>> deleteAccount();

Q_SIGNALS:
    void endingChanged();

private:
    void setFlag(bool& flag, bool on);

    AuthService& m_auth;
    AppStore& m_store;
    TokenStore& m_tokens;
    SyncOutbox& m_outbox;
    NotificationCenter& m_notifications;
    UserDefaults& m_defaults;
    Clock& m_clock;
    UploadProfile m_uploadProfile;
    bool m_signingOut = false;
    bool m_deleting = false;
    // Shared with the session ends under way, which may outlast this object.
    std::shared_ptr<OutboxParking> m_parking;
};
