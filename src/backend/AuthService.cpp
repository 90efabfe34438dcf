/*
 * Signs the user in by an emailed code and manages the session that results. verifyCode exchanges
 * the code for a token, saves it in the keychain, then writes the account's details to the
 * defaults and announces the change; clearSession takes the same state down again. The token and
 * the three account keys together make up the local session, and m_cleared keeps a second clear
 * from repeating the work. logout, deleteAccount and changeName act on the backend with a token
 * passed in and leave the local session to their caller.
 */
#include "backend/AuthService.h"

#include "net/BackendAnswer.h"
#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/JsonFields.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

using Kind = BackendError::Kind;

// POST "/auth/otp/send".
struct SendCodeRequest
{
    QString email;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit) { visit("email", r.email); }
};

// POST "/auth/otp/verify".
struct VerifyCodeRequest
{
    QString email;
    QString code;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("email", r.email);
        visit("code", r.code);
    }
};

// The account inside a verify answer; each member that is not text counts as absent.
struct SignedInUser
{
    // Optional members let a partial account through: verifyCode fills a missing id or name with
    // an empty string and a missing email with the address used to sign in.
    std::optional<QString> id;
    std::optional<QString> email;
    std::optional<QString> name;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("id", r.id);
        visit("email", r.email);
        visit("name", r.name);
    }
};

// The verify answer: a token on success, the server's words otherwise.
struct VerifyCodeAnswer
{
    std::optional<QString> token;
    std::optional<QString> error;
    std::optional<QJsonObject> user; // read as `SignedInUser`
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("token", r.token);
        visit("error", r.error);
        visit("user", r.user);
    }
};

// PUT "/auth/me".
struct ChangeNameRequest
{
    QString name;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit) { visit("name", r.name); }
};

// The sign-in requests: a POST of a JSON object, 60 s, sent once.
HttpRequest jsonPost(const QUrl& url, const QJsonObject& body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = 60s;
    request.setHeader("content-type", "application/json");
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request;
}

} // namespace

QString AuthService::errorDescription(const BackendError& error)
{
    switch (error.kind) {
    case Kind::RateLimited:
        // The wait is named when the answer gave a readable one; otherwise the text stays general.
        if (error.retryAfterSeconds)
            return QStringLiteral("Too many requests. Try again in %1s.").arg(*error.retryAfterSeconds);
        return QStringLiteral("Too many requests. Please wait a moment and try again.");
    case Kind::Status: return error.message;
    case Kind::BadUrl: return QStringLiteral("Invalid backend URL.");
    case Kind::Transport: return QStringLiteral("Network error: ") + error.transport.description;
    default: return error.message;
    }
}

AuthService::AuthService(const Dependencies& deps, QObject* parent) : QObject(parent), m_deps(deps) {}

QString AuthService::normaliseEmail(const QString& email)
{
    const QString lower = email.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(lower[begin]))
        ++begin;
    // The bound on begin ends the loop for an all-blank input, which comes out empty.
    while (end > begin && blank(lower[end - 1]))
        --end;
    return lower.mid(begin, end - begin);
}

std::optional<qint64> AuthService::parseRetryAfter(const QByteArray& value)
{
    const QByteArray trimmed = value.trimmed();
    // Accepts whole seconds with an optional sign: "120" gives 120 and "-5" gives -5, while the
    // date form that HTTP also allows gives nothing.
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (trimmed.isEmpty() || !form.match(QString::fromLatin1(trimmed)).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = trimmed.toLongLong(&ok);
    // The pattern sets no limit on length, so a number too large for 64 bits is turned away here.
    if (!ok)
        return std::nullopt;
    return n;
}

QCoro::Task<Expected<void, BackendError>> AuthService::sendCode(QString email)
{
    const BackendContext& ctx = *m_deps.backend;
    const QString normalised = normaliseEmail(email);
    const auto url = ctx.url(QStringLiteral("/auth/otp/send"));
    if (!url)
        co_return BackendError::of(Kind::BadUrl);

    HttpRequest request = jsonPost(*url, JsonFields::toObject(SendCodeRequest{normalised}));
    request.setHeader("x-client", "macos");

    const HttpResult result = co_await sendRequest(ctx, request);
    if (!result)
        co_return BackendError::transportFailure(result.error());
    const HttpResponse& answer = result.value();
    // Handled ahead of the general failure so that the error can carry the wait. A missing or
    // unreadable header leaves retryAfterSeconds empty.
    if (answer.status == 429) {
        BackendError e = BackendError::of(Kind::RateLimited);
        if (auto header = answer.header("Retry-After"))
            e.retryAfterSeconds = parseRetryAfter(*header);
        co_return e;
    }
    if (answer.status == 200)
        co_return {};
    // The server's own words win; the fallback names the status, as in "Failed to send code (HTTP
    // 500)".
    const auto message = BackendAnswer::errorText(answer.body);
    co_return BackendError::failed(
        answer.status, message.value_or(QStringLiteral("Failed to send code (HTTP %1)").arg(answer.status)));
}

QCoro::Task<Expected<AuthService::VerifiedSession, BackendError>> AuthService::verifyCode(QString email, QString code)
{
    // The service may be destroyed during either wait below, so members are touched after the save
    // only once this has been checked. The context is bound to a reference beforehand for the same
    // reason.
    QPointer<AuthService> self(this);
    const BackendContext& ctx = *m_deps.backend;
    const QString normalised = normaliseEmail(email);
    const auto url = ctx.url(QStringLiteral("/auth/otp/verify"));
    if (!url)
        co_return BackendError::of(Kind::BadUrl);

    const HttpRequest request = jsonPost(*url, JsonFields::toObject(VerifyCodeRequest{normalised, code}));

    const HttpResult result = co_await sendRequest(ctx, request);
    if (!result)
        co_return BackendError::transportFailure(result.error());
    const HttpResponse& answer = result.value();
    VerifyCodeAnswer body;
    JsonFields::readInto(body, BackendAnswer::objectOrEmpty(answer.body)); // a member of another type counts as absent
    // Both are required: a 200 without a text token is a failure as well.
    if (answer.status != 200 || !body.token)
        co_return BackendError::failed(answer.status, body.error.value_or(QStringLiteral("Invalid or expired code")));

    VerifiedSession session;
    session.token = *body.token;
    session.email = normalised;
    if (body.user) {
        SignedInUser user;
        JsonFields::readInto(user, *body.user);
        session.userId = user.id.value_or(QString());
        session.email = user.email.value_or(normalised);
        session.name = user.name.value_or(QString());
    }

    // The token is saved before anything else is recorded, so a failed save leaves the defaults,
    // the outbox and the listeners untouched.
    const bool saved = co_await ctx.tokens->keychainSave(TokenStore::tokenAccount, session.token);
    if (!saved) {
        // The backend issued a session nobody can use: end it there too.
        if (self)
            co_await logout(session.token);
        // Status 0 sets this apart from an HTTP failure: the backend had accepted the code.
        co_return BackendError::failed(0,
                                       QStringLiteral("Signed in, but the session could not be saved to the keyring."));
    }
    // The token is already saved, so the caller still gets the session, but the defaults and hooks
    // belong to an object that is gone.
    if (!self)
        co_return session;

    {
        // The block ends the group before the hooks and the notification run. Missing details are
        // written as empty strings, so all three keys exist after a sign-in.
        UserDefaults::Group group(*m_deps.defaults);
        m_deps.defaults->setString(SettingsKeys::authUserId, session.userId);
        m_deps.defaults->setString(SettingsKeys::authEmail, session.email);
        m_deps.defaults->setString(SettingsKeys::authName, session.name);
    }
    // Re-arms clearSession, which would otherwise be able to take the new session for one already
    // cleared.
    m_cleared = false;
    // Runs before the notification, so listeners find the outbox already rebound.
    if (m_deps.hooks.rebindOutbox)
        m_deps.hooks.rebindOutbox();
    if (ctx.notifications)
        ctx.notifications->post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    co_return session;
}

QCoro::Task<> AuthService::logout(QString token)
{
    // Without a token there is no session to name, so no request is sent.
    if (token.isEmpty())
        co_return;
    const BackendContext& ctx = *m_deps.backend;
    const auto url = ctx.url(QStringLiteral("/auth/logout"));
    if (!url)
        co_return;
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.timeout = 5s;
    if (ctx.isSecure())
        request.setHeader("authorization", "Bearer " + token.toUtf8());
    co_await sendRequest(ctx, request); // a sign-out never stops on the network
}

QCoro::Task<Expected<void, BackendError>> AuthService::deleteAccount(QString token)
{
    // Answered locally with the status a missing sign-in would have, without a request.
    if (token.isEmpty())
        co_return BackendError::failed(401, QStringLiteral("Not signed in."));
    const BackendContext& ctx = *m_deps.backend;
    const auto url = ctx.url(QStringLiteral("/auth/me"));
    if (!url)
        co_return BackendError::of(Kind::BadUrl);
    // Stops before the token is put into a request; status 0 says that no server answered.
    if (!ctx.isSecure())
        co_return BackendError::failed(0, QStringLiteral("Refusing to send credentials over an insecure connection."));

    HttpRequest request;
    request.method = "DELETE";
    request.url = *url;
    request.timeout = 10s;
    request.setHeader("authorization", "Bearer " + token.toUtf8());
    const HttpResult result = co_await sendRequest(ctx, request);
    if (!result)
        co_return BackendError::transportFailure(result.error());
    const HttpResponse& answer = result.value();
    // The whole 2xx range is success, so a 204 without a body passes, unlike in sendCode, which
    // accepts 200 alone.
    if (answer.status >= 200 && answer.status <= 299)
        co_return {};
    const auto message = BackendAnswer::errorText(answer.body);
    co_return BackendError::failed(
        answer.status, message.value_or(QStringLiteral("Could not delete the account (HTTP %1).").arg(answer.status)));
}

QCoro::Task<Expected<void, QString>> AuthService::changeName(QString token, QString name)
{
    // Errors here are finished sentences for the user, so each early failure is joined to this
    // opening.
    const QString failed = QStringLiteral("Couldn't save your name: ");
    const BackendContext& ctx = *m_deps.backend;
    const auto url = ctx.url(QStringLiteral("/auth/me"));
    if (!url)
        co_return failed + errorDescription(BackendError::of(Kind::BadUrl));
    if (!ctx.isSecure())
        co_return failed + QStringLiteral("Refusing to send credentials over an insecure connection.");

    HttpRequest request;
    request.method = "PUT";
    request.url = *url;
    request.timeout = 60s;
    request.setHeader("content-type", "application/json");
    request.setHeader("authorization", "Bearer " + token.toUtf8());
    request.body = QJsonDocument(JsonFields::toObject(ChangeNameRequest{name})).toJson(QJsonDocument::Compact);
    const HttpResult result = co_await sendRequest(ctx, request);
    if (!result)
        co_return failed + result.error().description;
    const int status = result.value().status;
    // Success is reported without writing the new name to the defaults; that is left to the
    // caller.
    if (status == 200)
        co_return {};
    co_return QStringLiteral("Couldn't save your name (HTTP %1). Please try again.").arg(status);
}

bool AuthService::hasSession() const
{
    // A token or any one leftover account key counts as a session, so a partly removed one can
    // still be cleared. The keys are tested for presence, not content: an empty name stored by
    // verifyCode counts too.
    if (m_deps.backend->tokens->currentAuthToken())
        return true;
    const UserDefaults& d = *m_deps.defaults;
    return d.contains(SettingsKeys::authUserId) || d.contains(SettingsKeys::authEmail)
           || d.contains(SettingsKeys::authName);
}

bool AuthService::hasBackend() const
{
    // A null backend gives false here, whereas the methods that send or clear dereference it and
    // need one to be set.
    return m_deps.backend && m_deps.backend->isConfigured();
}

void AuthService::clearSession()
{
    const BackendContext& ctx = *m_deps.backend;
    // Both tests are needed: the flag alone would skip a session stored since, and hasSession
    // alone would skip the hooks when nothing is stored but no clear has run yet.
    if (m_cleared && !hasSession())
        return; // already cleared: by the other end of the same session
    // Set before the hooks and the notification, so a call back into this method from one of them
    // returns at once when the stored session is gone.
    m_cleared = true;
    ctx.tokens->keychainDelete(TokenStore::tokenAccount);
    {
        UserDefaults::Group group(*m_deps.defaults);
        m_deps.defaults->remove(SettingsKeys::authUserId);
        m_deps.defaults->remove(SettingsKeys::authEmail);
        m_deps.defaults->remove(SettingsKeys::authName);
    }
    if (m_deps.hooks.resetTelemetry)
        m_deps.hooks.resetTelemetry();
    // Keep this ahead of the store's reset, so the old session's stream has been told to stop
    // before the records are reset.
    if (m_deps.hooks.stopChangeStream)
        m_deps.hooks.stopChangeStream();
    if (m_deps.hooks.resetStore)
        m_deps.hooks.resetStore();
    // Comes last, so listeners see the state after the account keys are removed and the hooks have
    // been called.
    if (ctx.notifications)
        ctx.notifications->post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
}
