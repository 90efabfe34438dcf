#pragma once

#include "net/BackendError.h"
#include "net/Expected.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct BackendContext;
class UserDefaults;

// The client of the backend's e-mail one-time-code sign-in. The session lives in
// three places: the token in secure storage and the user's id, e-mail and name in
// the user defaults. Lives on the main thread.
class AuthService : public QObject
{
    Q_OBJECT
public:
    // What signing in and out must also do to parts built elsewhere; the
    // composition root wires them. An unset hook is skipped.
    struct SessionHooks
    {
        std::function<void()> rebindOutbox;     // the outbox follows the user id now stored
        std::function<void()> stopChangeStream; // the change stream stops and stays stopped
        std::function<void()> resetStore;       // the store forgets the signed-out user's data
        std::function<void()> resetTelemetry;   // recorded events of the signed-out user go
    };

    struct Dependencies
    {
        const BackendContext* backend = nullptr;
        UserDefaults* defaults = nullptr;
        SessionHooks hooks;
    };

    struct VerifiedSession
    {
        QString token;
        QString userId; // empty when the backend sent none
        QString email;  // as the backend sent it, else the normalised e-mail
        QString name;   // empty when the backend sent none
        friend bool operator==(const VerifiedSession&, const VerifiedSession&) = default;
    };

    // The text the sign-in views show for a failure.
    static QString errorDescription(const BackendError& error);

    explicit AuthService(const Dependencies& deps, QObject* parent = nullptr);

    // Lower-cased, then trimmed of spaces and tabs (line breaks stay).
    static QString normaliseEmail(const QString& email);
    // A Retry-After value: optional sign and digits, surrounding white space allowed.
    static std::optional<qint64> parseRetryAfter(const QByteArray& value);

    QCoro::Task<Expected<void, BackendError>> sendCode(QString email);
    // On success the session is stored, the outbox re-bound and
    // "pendroAuthStateChanged" posted before it returns.
    QCoro::Task<Expected<VerifiedSession, BackendError>> verifyCode(QString email, QString code);
    // Tells the backend the token is done with; never fails. Sends nothing for "".
    QCoro::Task<> logout(QString token);
    QCoro::Task<Expected<void, BackendError>> deleteAccount(QString token);
    // Replaces the display name the backend keeps for the account (PUT "/auth/me",
    // sent once). Only a 200 answer is success, another 2xx too is a failure; the
    // error is the text the account page shows.
    QCoro::Task<Expected<void, QString>> changeName(QString token, QString name);
    // Removes every trace of the session on this machine, in a fixed order, and
    // posts "pendroAuthStateChanged". Cannot fail. Clearing again, with nothing
    // stored since (no token, no account key), does nothing: two ends of one
    // session reset the store and tell the app once.
    void clearSession();
    // A token or an account key is still stored.
    bool hasSession() const;
    // The build names a backend: there is an account to sign in to.
    bool hasBackend() const;

private:
    Dependencies m_deps;
    bool m_cleared = false; // the last session was cleared and nothing was stored since
};
