/*
 * Tests the sign-in service against the fake backend: asking for a code, verifying it, logging
 * out, deleting the account and clearing the session locally. The fixture's hooks and its listener
 * for posted notifications write to one list of steps, so a test can compare the order of side
 * effects across both. A test may script the backend's next replies, waits for a call with
 * finish(), and then reads the result, the requests received, the token store and the defaults. A
 * good verification stores the session, rebinds the outbox and announces the change last; clearing
 * resets telemetry, the change stream and the store before it announces. Calls that fail return
 * worded errors, except logout, whose failures are dropped.
 */
#include "backend/AuthService.h"

#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "support/BackendTestEnv.h"
#include "support/LogCapture.h"
#include "telemetry/Analytics.h"
#include "telemetry/SignOutReset.h"
#include "telemetry/VoiceAnalytics.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Reply = FakeBackend::Reply;
using Kind = BackendError::Kind;

namespace {

// Recorders with something in them, to see the session clearing empty them.
struct FilledAnalytics : Analytics
{
    using Analytics::Analytics;
    void fill() { log(QStringLiteral("app_open")); }
};

struct FilledVoiceAnalytics : VoiceAnalytics
{
    using VoiceAnalytics::VoiceAnalytics;
    void fill()
    {
        VoiceCommandRecord command;
        command.transcript = QStringLiteral("done");
        command.action = QStringLiteral("done");
        command.method = QStringLiteral("keyword");
        // With both flags set, one record can move the local tally and the LLM tally as well as
        // the total, so the clearing test has something to see return to zero in each.
        command.resolvedLocally = true;
        command.llmFallback = true;
        record(command);
    }
};

// Kept apart from gtest's base class so that a test needing other backend options can build one by
// hand, as the plain HTTP tests do; AuthTest joins the two for the usual case.
struct AuthFixture
{
    explicit AuthFixture(FakeBackend::Options options = {}) : env(std::move(options))
    {
        AuthService::Dependencies deps;
        deps.backend = &env.ctx;
        deps.defaults = &defaults;
        deps.hooks.resetTelemetry = [this] {
            steps.append(QStringLiteral("resetTelemetry"));
            // This hook does the real reset, so the tests can look at the recorders and their
            // files afterwards. The other hooks only note that they ran, or what they saw.
            resetTelemetryForSignOut(voiceAnalytics, analytics);
        };
        deps.hooks.rebindOutbox = [this] {
            steps.append(QStringLiteral("rebindOutbox"));
            // by then the session is stored
            tokenAtRebind = env.tokens.currentAuthToken();
            userIdAtRebind = defaults.string(SettingsKeys::authUserId);
        };
        deps.hooks.stopChangeStream = [this] { steps.append(QStringLiteral("stopChangeStream")); };
        deps.hooks.resetStore = [this] { steps.append(QStringLiteral("resetStore")); };
        auth = std::make_unique<AuthService>(deps);
        // Notifications go into the same list as the hooks, which is what lets a test show that
        // the announcement comes after them.
        QObject::connect(&env.notifications, &NotificationCenter::posted, &env.notifications,
                         [this](const QString& name) { steps.append(name); });
    }

    BackendTestEnv env;
    // Declared before the defaults and the recorders, whose files lie in it: the directory exists
    // before they open and is removed only after they are gone.
    QTemporaryDir dir;
    SqliteUserDefaults defaults{dir.filePath(QStringLiteral("defaults.sqlite"))};
    FilledAnalytics analytics{dir.filePath(Analytics::bufferFileName)};
    FilledVoiceAnalytics voiceAnalytics{dir.filePath(VoiceAnalytics::bufferFileName)};
    QStringList steps;
    // What the token store and the defaults held at the moment the rebind hook ran; without a
    // value if it did not run or found nothing stored.
    std::optional<QString> tokenAtRebind;
    std::optional<QString> userIdAtRebind;
    // Declared last and so destroyed first, while the context, the defaults and the recorders its
    // dependencies point to are still alive.
    std::unique_ptr<AuthService> auth;

    // Reads the token store itself, so a test sees what was kept and not what the service
    // reported.
    std::optional<QString> stored() const { return env.tokens.currentAuthToken(); }
};

struct AuthTest : ::testing::Test, AuthFixture
{};

} // namespace

// Unlike QString::trimmed(), the clean-up leaves a line break in place, so an address ending in
// one is not taken for the address without it. Tabs alone leave an empty address.
TEST(AuthServiceEmail, IsLowerCasedAndTrimmedOfSpacesAndTabsOnly)
{
    EXPECT_EQ(AuthService::normaliseEmail(QStringLiteral("  Ada@Example.COM\t ")), QStringLiteral("ada@example.com"));
    EXPECT_EQ(AuthService::normaliseEmail(QStringLiteral("ada@example.com\n")), QStringLiteral("ada@example.com\n"));
    EXPECT_EQ(AuthService::normaliseEmail(QStringLiteral("\t\t")), QString());
}

TEST(AuthServiceRetryAfter, ReadsOnlyASignedDecimalNumber)
{
    // Padding around the number is dropped, but a space inside it, a unit or a fraction refuses
    // the whole text. The date form of the header counts as no number. Twenty nines do not fit in
    // 64 bits and give no value instead of a clamped one, while -3 is handed on as it is.
    const std::pair<QByteArray, std::optional<qint64>> cases[] = {
        {"45", 45},
        {"  45  ", 45},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"4 5", std::nullopt},
        {"45s", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"+", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(AuthService::parseRetryAfter(text), value) << text.constData();
}

TEST(AuthServiceErrors, AreWordedForTheSignInViews)
{
    BackendError limited;
    limited.kind = Kind::RateLimited;
    EXPECT_EQ(AuthService::errorDescription(limited),
              QStringLiteral("Too many requests. Please wait a moment and try again."));
    // Knowing the wait changes the wording: without a value the text says a moment, with 45 it
    // names the seconds.
    limited.retryAfterSeconds = 45;
    EXPECT_EQ(AuthService::errorDescription(limited), QStringLiteral("Too many requests. Try again in 45s."));

    BackendError server;
    // The kind stays at its default here, and the message is shown just as it came, with nothing
    // put before it.
    server.message = QStringLiteral("Bad email");
    EXPECT_EQ(AuthService::errorDescription(server), QStringLiteral("Bad email"));

    BackendError url;
    url.kind = Kind::BadUrl;
    EXPECT_EQ(AuthService::errorDescription(url), QStringLiteral("Invalid backend URL."));

    BackendError network;
    network.kind = Kind::Transport;
    network.transport.description = QStringLiteral("Connection refused");
    EXPECT_EQ(AuthService::errorDescription(network), QStringLiteral("Network error: Connection refused"));
}

TEST_F(AuthTest, SendCodePostsTheNormalisedAddress)
{
    const auto result = finish(auth->sendCode(QStringLiteral("  Ada@Example.COM\t")));
    ASSERT_TRUE(result.ok()) << AuthService::errorDescription(result.error()).toStdString();

    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/auth/otp/send");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].header("x-client"), "macos");
    EXPECT_FALSE(sent[0].hasHeader("authorization"));
    // Compared byte for byte, so this fixes the compact form and the single member as well as the
    // trimmed, lower-cased address.
    EXPECT_EQ(sent[0].body, R"({"email":"ada@example.com"})");
    // The backend filed the code under the normalised address, which is where a later verification
    // looks for it.
    EXPECT_FALSE(env.backend.lastCode(QStringLiteral("ada@example.com")).isEmpty());
}

TEST_F(AuthTest, SendCodeRateLimitedCarriesRetryAfter)
{
    // A header that is missing, empty or a date leaves the wait unknown, but the error is
    // RateLimited all the same.
    const std::pair<std::optional<QByteArray>, std::optional<qint64>> cases[] = {
        {"45", 45},
        {" 45 ", 45},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
    };
    for (const auto& [header, value] : cases) {
        Reply reply = Reply::error(429, QStringLiteral("slow down"));
        if (header)
            reply.withHeader("Retry-After", *header);
        env.backend.script("POST", QStringLiteral("/auth/otp/send"), {reply});
        const auto result = finish(auth->sendCode(QStringLiteral("ada@example.com")));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::RateLimited);
        EXPECT_EQ(result.error().retryAfterSeconds, value) << header.value_or("(none)").constData();
    }
    // Header names are case-insensitive in HTTP, so the lower-case spelling must give the same
    // seconds.
    env.backend.script("POST", QStringLiteral("/auth/otp/send"), {Reply::empty(429).withHeader("retry-after", "12")});
    const auto lower = finish(auth->sendCode(QStringLiteral("ada@example.com")));
    EXPECT_EQ(AuthService::errorDescription(lower.error()), QStringLiteral("Too many requests. Try again in 12s."));
}

TEST_F(AuthTest, SendCodeTakesOnly200AsSuccess)
{
    struct Case
    {
        Reply reply;
        QString message;
        int status;
    };
    // Even 204, a success in HTTP, is a failure here. The backend's own error text is used only
    // when it is text: the number 5 and a body that is not JSON both fall back to the general
    // wording with the status.
    const Case cases[] = {
        {Reply::empty(204), "Failed to send code (HTTP 204)", 204},
        {Reply::error(400, "Enter a valid e-mail"), "Enter a valid e-mail", 400},
        {Reply::json(500, R"({"error":5})"), "Failed to send code (HTTP 500)", 500},
        {Reply::json(502, "<html>bad gateway</html>"), "Failed to send code (HTTP 502)", 502},
    };
    for (const Case& c : cases) {
        env.backend.script("POST", QStringLiteral("/auth/otp/send"), {c.reply});
        const auto result = finish(auth->sendCode(QStringLiteral("ada@example.com")));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::Status);
        EXPECT_EQ(AuthService::errorDescription(result.error()), c.message);
        EXPECT_EQ(result.error().status, c.status);
    }
    // sent once each: sign-in requests are never repeated
    EXPECT_EQ(env.backend.requestCount(), 4);
}

TEST_F(AuthTest, SendCodeWithoutAUsableBaseUrl)
{
    // Text that is no address is refused as a bad URL, whereas an empty address gets as far as the
    // transport and fails there, so the two are worded differently. Neither reaches the backend.
    env.ctx.baseUrl = QStringLiteral("not a url");
    const auto invalid = finish(auth->sendCode(QStringLiteral("ada@example.com")));
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(AuthService::errorDescription(invalid.error()), QStringLiteral("Invalid backend URL."));

    env.ctx.baseUrl = QString(); // a build without a backend: the transport fails
    const auto unsupported = finish(auth->sendCode(QStringLiteral("ada@example.com")));
    ASSERT_FALSE(unsupported.ok());
    EXPECT_EQ(unsupported.error().kind, Kind::Transport);
    EXPECT_TRUE(AuthService::errorDescription(unsupported.error()).startsWith(QStringLiteral("Network error: ")));
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(AuthTest, VerifyCodeStoresTheSessionThenRebindsThenAnnounces)
{
    // The address is spelt differently here and in the verification below. Both calls must reduce
    // it to the same lower-case form, or the code would not be found.
    ASSERT_TRUE(finish(auth->sendCode(QStringLiteral("Ada@Example.com"))).ok());
    const QString code = env.backend.lastCode(QStringLiteral("ada@example.com"));
    // Drops the request for the code, so that the count below is of the verification alone.
    env.backend.clearRequests();

    const auto result = finish(auth->verifyCode(QStringLiteral(" ADA@example.com "), code));
    ASSERT_TRUE(result.ok()) << AuthService::errorDescription(result.error()).toStdString();
    const AuthService::VerifiedSession& session = result.value();
    EXPECT_FALSE(session.token.isEmpty());
    EXPECT_EQ(session.userId, env.backend.userIdOf(QStringLiteral("ada@example.com")));
    EXPECT_EQ(session.email, QStringLiteral("ada@example.com"));

    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/auth/otp/verify");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_FALSE(sent[0].hasHeader("x-client"));
    EXPECT_FALSE(sent[0].hasHeader("authorization"));
    // Compared as parsed objects, since the order of the two members does not matter.
    EXPECT_EQ(
        QJsonDocument::fromJson(sent[0].body).object(),
        (QJsonObject{{QStringLiteral("email"), QStringLiteral("ada@example.com")}, {QStringLiteral("code"), code}}));

    EXPECT_EQ(stored(), session.token);
    EXPECT_EQ(env.secrets.item(BackendTestEnv::service, TokenStore::tokenAccount), session.token.toUtf8());
    EXPECT_EQ(defaults.string(SettingsKeys::authUserId), session.userId);
    EXPECT_EQ(defaults.string(SettingsKeys::authEmail), QStringLiteral("ada@example.com"));
    // The stored value is optional, so this passes only if the key is present and holds empty
    // text; a name that was not written at all would fail.
    EXPECT_EQ(defaults.string(SettingsKeys::authName), QString());
    EXPECT_EQ(steps, (QStringList{"rebindOutbox", "pendroAuthStateChanged"}));
    // The outbox is rebound to whoever is signed in at that moment, so the token and the user id
    // must both be in place before the hook runs. Rebinding any earlier would find no user, or the
    // previous one.
    EXPECT_EQ(tokenAtRebind, session.token);
    EXPECT_EQ(userIdAtRebind, session.userId);
    EXPECT_TRUE(env.backend.isTokenValid(session.token));
}

TEST_F(AuthTest, VerifyCodeWithoutUserTakesTheSubmittedAddress)
{
    // The reply holds a token and nothing about the user. That is enough to sign in: the address
    // comes from what was submitted, normalised, and the id and name become empty text.
    env.backend.script("POST", QStringLiteral("/auth/otp/verify"), {Reply::json(200, R"({"token":"tok-1"})")});
    const auto result = finish(auth->verifyCode(QStringLiteral(" Bo@Example.com"), QStringLiteral("000000")));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), (AuthService::VerifiedSession{"tok-1", "", "bo@example.com", ""}));
    EXPECT_EQ(defaults.string(SettingsKeys::authUserId), QString());
    EXPECT_EQ(defaults.string(SettingsKeys::authEmail), QStringLiteral("bo@example.com"));
    EXPECT_EQ(defaults.string(SettingsKeys::authName), QString());

    // members that are not text count as absent
    env.backend.script("POST", QStringLiteral("/auth/otp/verify"),
                       {Reply::json(200, R"({"token":"tok-2","user":{"id":7,"email":null,"name":"Bo"}})")});
    const auto odd = finish(auth->verifyCode(QStringLiteral("bo@example.com"), QStringLiteral("000000")));
    ASSERT_TRUE(odd.ok());
    // The number 7 is not turned into text, so the id is empty; the null address falls back to the
    // submitted one; the name is valid and is kept although its neighbours are not.
    EXPECT_EQ(odd.value(), (AuthService::VerifiedSession{"tok-2", "", "bo@example.com", "Bo"}));
}

TEST_F(AuthTest, VerifyCodeRefusalsStoreNothing)
{
    struct Case
    {
        Reply reply;
        QString message;
        int status;
    };
    // A 200 without a usable token is refused with the same words as a bare 401, but the error
    // keeps the status 200. The token has to be text inside an object: the number 5, a body that
    // is not JSON and an array all fail.
    const Case cases[] = {
        {Reply::empty(401), "Invalid or expired code", 401},
        {Reply::error(401, "Code expired"), "Code expired", 401},
        {Reply::json(200, R"({"user":{"id":"u"}})"), "Invalid or expired code", 200},
        {Reply::json(200, R"({"token":5})"), "Invalid or expired code", 200},
        {Reply::json(200, "not json"), "Invalid or expired code", 200},
        {Reply::json(200, R"(["token"])"), "Invalid or expired code", 200},
    };
    for (const Case& c : cases) {
        env.backend.script("POST", QStringLiteral("/auth/otp/verify"), {c.reply});
        const auto result = finish(auth->verifyCode(QStringLiteral("ada@example.com"), QStringLiteral("123456")));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, Kind::Status);
        EXPECT_EQ(AuthService::errorDescription(result.error()), c.message);
        EXPECT_EQ(result.error().status, c.status);
    }
    EXPECT_EQ(stored(), std::nullopt);
    // Asks whether the key exists at all, because a successful sign-in without a user id stores an
    // empty one, which reading the value could confuse with this.
    EXPECT_FALSE(defaults.contains(SettingsKeys::authUserId));
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(AuthTest, VerifyCodeThatCannotKeepTheSessionEndsItOnTheBackend)
{
    ASSERT_TRUE(finish(auth->sendCode(QStringLiteral("ada@example.com"))).ok());
    const QString code = env.backend.lastCode(QStringLiteral("ada@example.com"));
    // The code is right and the backend does open a session; only keeping its token fails. That
    // session has to be ended at once, or it would stay valid with nobody holding its token.
    env.secrets.setFailWrites(true);

    const auto result = finish(auth->verifyCode(QStringLiteral("ada@example.com"), code));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(AuthService::errorDescription(result.error()),
              QStringLiteral("Signed in, but the session could not be saved to the keyring."));
    // Zero, since the backend's answer was a success and no HTTP status explains the failure.
    EXPECT_EQ(result.error().status, 0);

    const auto logouts = env.backend.requests("POST", "/auth/logout");
    ASSERT_EQ(logouts.size(), 1);
    // The failed result carries no session, so the token is read from the logout request the
    // service sent.
    const QString issued = logouts[0].bearerToken();
    EXPECT_FALSE(issued.isEmpty());
    EXPECT_FALSE(env.backend.isTokenValid(issued));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(defaults.contains(SettingsKeys::authUserId));
    EXPECT_FALSE(defaults.contains(SettingsKeys::authEmail));
    // Neither the rebind nor the announcement ran, so the rest of the app is not told of a sign-in
    // that did not last.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(AuthTest, LogoutSendsTheTokenAndSwallowsEveryFailure)
{
    // Without a token there is no session to end, so nothing is sent.
    finish(auth->logout(QString()));
    EXPECT_EQ(env.backend.requestCount(), 0);

    const QString token = env.signIn();
    finish(auth->logout(token));
    auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/auth/logout");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_FALSE(sent[0].hasHeader("content-type"));
    EXPECT_TRUE(sent[0].body.isEmpty());
    EXPECT_FALSE(env.backend.isTokenValid(token));

    // Replies are used in order: the next logout gets the 500 and the one after it the cut
    // connection.
    env.backend.script("POST", QStringLiteral("/auth/logout"), {Reply::error(500, "down"), Reply::drop()});
    finish(auth->logout(token));
    finish(auth->logout(token)); // a cut connection, too, is nobody's problem
    env.ctx.baseUrl = QStringLiteral("not a url");
    finish(auth->logout(token));
    EXPECT_EQ(stored(), token); // logout changes nothing here
}

TEST(AuthServiceInsecure, LogoutOverPlainHttpLeavesTheTokenOut)
{
    FakeBackend::Options options;
    options.plainHttp = true;
    // Built by hand because the backend has to be told to speak plain HTTP before it starts.
    AuthFixture f(options);
    finish(f.auth->logout(QStringLiteral("secret-token")));
    const auto sent = f.env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].target, "/auth/logout");
    // The logout still goes out, but without its token, which must not travel unencrypted.
    EXPECT_FALSE(sent[0].hasHeader("authorization"));
}

TEST(AuthServiceInsecure, DeleteAccountOverPlainHttpSendsNothing)
{
    FakeBackend::Options options;
    options.plainHttp = true;
    AuthFixture f(options);
    // Stricter than logout: a deletion means nothing without the token, so over plain HTTP it is
    // refused before any request and reported as an error with status 0.
    const auto result = finish(f.auth->deleteAccount(QStringLiteral("secret-token")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(AuthService::errorDescription(result.error()),
              QStringLiteral("Refusing to send credentials over an insecure connection."));
    EXPECT_EQ(result.error().status, 0);
    EXPECT_EQ(f.env.backend.requestCount(), 0);
}

TEST_F(AuthTest, DeleteAccount)
{
    const auto notSignedIn = finish(auth->deleteAccount(QString()));
    ASSERT_FALSE(notSignedIn.ok());
    EXPECT_EQ(AuthService::errorDescription(notSignedIn.error()), QStringLiteral("Not signed in."));
    // The service fills in the 401 itself; no request was made. A caller can treat it like a
    // refusal by the backend.
    EXPECT_EQ(notSignedIn.error().status, 401);
    EXPECT_EQ(env.backend.requestCount(), 0);

    const QString token = env.signIn();
    ASSERT_TRUE(finish(auth->deleteAccount(token)).ok());
    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "DELETE");
    EXPECT_EQ(sent[0].target, "/auth/me");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_FALSE(env.backend.isTokenValid(token));

    // Here 204 does count as success, unlike when asking for a code. A 500 with no body gets the
    // general wording, and the 403 shows the backend's own text. A 500 that was sent again would
    // use up the 403 meant for the third call.
    env.backend.script("DELETE", QStringLiteral("/auth/me"),
                       {Reply::empty(204), Reply::empty(500), Reply::error(403, "Not yours")});
    EXPECT_TRUE(finish(auth->deleteAccount(token)).ok());
    const auto failed = finish(auth->deleteAccount(token));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(AuthService::errorDescription(failed.error()),
              QStringLiteral("Could not delete the account (HTTP 500)."));
    EXPECT_EQ(failed.error().status, 500);
    const auto refused = finish(auth->deleteAccount(token));
    EXPECT_EQ(AuthService::errorDescription(refused.error()), QStringLiteral("Not yours"));
    EXPECT_EQ(refused.error().status, 403);
}

TEST_F(AuthTest, ClearSessionRemovesEveryTraceInOrder)
{
    env.signIn();
    defaults.setString(SettingsKeys::authUserId, QStringLiteral("U1"));
    defaults.setString(SettingsKeys::authEmail, QStringLiteral("ada@example.com"));
    defaults.setString(SettingsKeys::authName, QStringLiteral("Ada"));
    analytics.fill();
    voiceAnalytics.fill();

    // Not waited for: everything checked below has to be done by the time the call returns.
    auth->clearSession();

    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(env.secrets.itemCount(), 0);
    for (const QString& key : {SettingsKeys::authUserId, SettingsKeys::authEmail, SettingsKeys::authName})
        EXPECT_FALSE(defaults.contains(key)) << key.toStdString();
    EXPECT_EQ(analytics.bufferedCount(), 0);
    EXPECT_EQ(analytics.inFlightCount(), 0);
    // The file has to go along with the buffer in memory, since one left behind could carry this
    // user's events into the next user's session.
    EXPECT_FALSE(QFile::exists(dir.filePath(Analytics::bufferFileName)));
    EXPECT_EQ(voiceAnalytics.bufferedCount(), 0);
    EXPECT_EQ(voiceAnalytics.inFlightCount(), 0);
    EXPECT_EQ(voiceAnalytics.totalCalls(), 0);
    EXPECT_EQ(voiceAnalytics.localResolved(), 0);
    EXPECT_EQ(voiceAnalytics.llmCalls(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(VoiceAnalytics::bufferFileName)));
    // The announcement comes last, so whoever reacts to it finds the session gone and the store
    // already reset.
    EXPECT_EQ(steps, (QStringList{"resetTelemetry", "stopChangeStream", "resetStore", "pendroAuthStateChanged"}));
}

TEST_F(AuthTest, ClearSessionWithNothingStoredStillResetsEverything)
{
    voiceAnalytics.fill();
    // No token is stored, yet every step runs in the same order: the reset does not depend on
    // finding a session.
    auth->clearSession();
    EXPECT_EQ(voiceAnalytics.totalCalls(), 0);
    EXPECT_EQ(steps, (QStringList{"resetTelemetry", "stopChangeStream", "resetStore", "pendroAuthStateChanged"}));
    // Clearing is purely local; ending the session on the backend is the work of logout().
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(AuthTest, NoLogLineOrErrorTextHoldsAToken)
{
    // Switches on every category of the app down to debug level, since a line that is filtered out
    // could not be captured and would go unchecked.
    QLoggingCategory::setFilterRules(QStringLiteral("pendro.*=true"));
    LogCapture log(QtDebugMsg);
    QStringList tokens;
    QStringList errorTexts;

    ASSERT_TRUE(finish(auth->sendCode(QStringLiteral("ada@example.com"))).ok());
    const auto session = finish(
        auth->verifyCode(QStringLiteral("ada@example.com"), env.backend.lastCode(QStringLiteral("ada@example.com"))));
    ASSERT_TRUE(session.ok());
    tokens << session->token;
    finish(auth->logout(session->token));
    // Ends the first session on this side, so the second sign-in starts from an empty store.
    auth->clearSession();

    // a session the keyring refuses, and a deletion the server refuses
    ASSERT_TRUE(finish(auth->sendCode(QStringLiteral("bo@example.com"))).ok());
    env.secrets.setFailWrites(true);
    const auto refused = finish(
        auth->verifyCode(QStringLiteral("bo@example.com"), env.backend.lastCode(QStringLiteral("bo@example.com"))));
    ASSERT_FALSE(refused.ok());
    errorTexts << AuthService::errorDescription(refused.error());
    // The refused session's token is not in the result, so it is taken from the logout that ended
    // it. The first user's logout is in the list too, hence the last one.
    tokens << env.backend.requests("POST", "/auth/logout").last().bearerToken();
    // Four cut connections in a row, so that the deletion fails even if it is tried again up to
    // three times.
    env.backend.script("DELETE", QStringLiteral("/auth/me"),
                       {Reply::drop(), Reply::drop(), Reply::drop(), Reply::drop()});
    const auto deleted = finish(auth->deleteAccount(tokens.first()));
    ASSERT_FALSE(deleted.ok());
    errorTexts << AuthService::errorDescription(deleted.error());
    // The rules hold for the whole process, so they are put back before the checks begin.
    QLoggingCategory::setFilterRules(QString());

    for (const QString& token : tokens) {
        // Empty text is contained in any line, so an empty token would fail the checks below
        // without anything having leaked.
        ASSERT_FALSE(token.isEmpty());
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(token)) << line.toStdString();
        for (const QString& text : errorTexts)
            EXPECT_FALSE(text.contains(token)) << text.toStdString();
    }
}
