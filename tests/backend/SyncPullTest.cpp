/*
 * Runs pulls through a real StoreAssembly against a fake backend, with a fake clock for deadlines
 * and back-offs. A typical test signs in, scripts replies for the pull path, starts a pull and
 * finishes it, then checks the result, the requests the backend saw and the stored token. Replies
 * and timers arrive asynchronously, so a test waits for a stall or a back-off to exist before it
 * advances the clock. Two groups work without a request: decoding of the response body, and the
 * zone offset and session expiry rules, which are called directly.
 */
#include "backend/StoreAssembly.h"
#include "store/SyncService.h"

#include "platform/Paths.h"
#include "platform/SqliteUserDefaults.h"
#include "support/BackendTestEnv.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Reply = FakeBackend::Reply;

namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

TaskModel task(const QString& id, const QString& createdAt = QStringLiteral("2024-03-02T10:00:00.000Z"))
{
    TaskModel t;
    t.id = id;
    t.title = QStringLiteral("Write the report");
    t.status = QStringLiteral("open");
    t.createdAt = createdAt;
    t.updatedAt = createdAt;
    return t;
}

// Goes through the app's own encoder, so the record served by the backend has the same form that
// the pull has to decode.
QJsonObject json(const TaskModel& t)
{
    return QJsonDocument::fromJson(toJson(t)).object();
}

// A failed pull's kind and status.
using Failure = std::pair<BackendError::Kind, int>;
const Failure notAuthenticated{BackendError::Kind::NoAuth, 0};
const Failure invalidUrl{BackendError::Kind::BadUrl, 0};
Failure httpError(int status)
{
    return {BackendError::Kind::Status, status};
}

// Reduces a result to what the tests compare. Success gives nullopt, so comparing with an expected
// failure also fails when the pull unexpectedly succeeds. The status is 0 unless the kind is
// Status.
std::optional<Failure> failure(const PullResult& r)
{
    if (r.ok())
        return std::nullopt;
    return Failure{r.error().kind, r.error().status};
}

// Kept apart from the gtest fixture so that a plain TEST can build one with its own backend
// options. Member order matters: chain holds pointers to defaults, the clock and the context, so
// it is declared after them and destroyed before them. sync is borrowed from chain and must not be
// deleted.
struct PullFixture
{
    explicit PullFixture(FakeBackend::Options options = {}) : env(std::move(options))
    {
        // Set before the assembly is built, so that anything it opens under the app data directory
        // lands in the temporary one. The path is global, hence the reset in the destructor.
        Paths::setAppDataDirForTesting(dir.path());
        StoreAssembly::Options upToSync;
        upToSync.upToSync = true;
        upToSync.outboxSends = false;
        StoreAssembly::Dependencies deps;
        deps.defaults = &defaults;
        deps.clock = &env.clock;
        deps.backend = &env.ctx;
        chain = std::make_unique<StoreAssembly>(deps, upToSync);
        sync = &chain->sync();
    }
    ~PullFixture() { Paths::setAppDataDirForTesting(QString()); }

    BackendTestEnv env;
    QTemporaryDir dir;
    SqliteUserDefaults defaults{dir.filePath(QStringLiteral("defaults.sqlite"))};
    std::unique_ptr<StoreAssembly> chain;
    SyncService* sync = nullptr;
};

struct PullTest : ::testing::Test, PullFixture
{};

} // namespace

TEST_F(PullTest, AWholePullSendsTheSessionTheClientAndTheZone)
{
    env.clock.setTimeZone(QTimeZone("Europe/Berlin"));
    env.clock.setNow(utc("2025-01-15T12:00:00Z"));
    const QString token = env.signIn();
    env.backend.putRecord(QStringLiteral("ada@example.com"), QStringLiteral("tasks"), json(task(QStringLiteral("T1"))));

    const PullResult result = finish(sync->pull());
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result->tasks.size(), 1);
    EXPECT_EQ(result->tasks[0], task(QStringLiteral("T1")));

    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/sync/pull");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(sent[0].header("x-client"), "macos");
    // The header counts the minutes to add to local time to reach UTC, so zones east of it are
    // negative. Berlin in January is at UTC+1: 13:00 local - 60 minutes = 12:00 UTC.
    EXPECT_EQ(sent[0].header("X-TZ-Offset"), "-60");
    EXPECT_EQ(sent[0].header("X-TZ"), "Europe/Berlin");
    EXPECT_FALSE(sent[0].hasHeader("content-type"));
    EXPECT_TRUE(sent[0].body.isEmpty());
}

TEST_F(PullTest, ARangedPullNamesItsDaysAndTakesTheOffsetOfTheFirst)
{
    // New York: standard time on 1 March, daylight time since 10 March
    env.clock.setTimeZone(QTimeZone("America/New_York"));
    env.clock.setNow(utc("2024-03-20T15:00:00Z"));
    env.signIn();
    const PullResult result = finish(sync->pullRange(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-07")));
    ASSERT_TRUE(result.ok());
    const auto sent = env.backend.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].target, "/sync/pull?from=2024-03-01&to=2024-03-07");
    // The clock stands at 20 March, in daylight time, which would give 240. The first day of the
    // range, 1 March, is in standard time at UTC-5, so 300 proves that the day and not the present
    // moment is used.
    EXPECT_EQ(sent[0].header("X-TZ-Offset"), "300");
    EXPECT_EQ(sent[0].header("X-TZ"), "America/New_York");
    EXPECT_EQ(sent[0].header("x-client"), "macos");
}

TEST_F(PullTest, TimeOutsAre15SecondsWholeAnd30Ranged)
{
    env.signIn();
    // Two stalls, because a pull makes two attempts and both must time out for the error to come
    // through.
    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::stall(), Reply::stall()});
    auto whole = sync->pull();
    // The request must have reached the backend before the clock is read, so that the next timer
    // is its deadline. The stall count runs on through the test, which is why the ranged pull
    // below waits for the third.
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_EQ(env.clock.nextDelayMs(), 15000);
    env.clock.advance(15s);
    // The back-off timer starts only after the time-out has been handled. Advancing before it
    // exists would use up the 500 ms without firing it.
    ASSERT_TRUE(env.waitForBackoffs(1));
    env.clock.advance(500ms);
    ASSERT_TRUE(env.backend.waitForStalls(2));
    env.clock.advance(15s);
    const PullResult timedOut = finish(whole);
    ASSERT_FALSE(timedOut.ok());
    ASSERT_EQ(timedOut.error().kind, BackendError::Kind::Transport);
    EXPECT_EQ(timedOut.error().transport.kind, RequestError::Kind::TimedOut);
    env.backend.releaseStalls();

    env.backend.script("GET", QStringLiteral("/sync/pull"),
                       {Reply::stall(200, R"({"tasks":[],"timeEntries":[],"switchLogs":[],"tags":[]})")});
    auto ranged = sync->pullRange(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-01"));
    ASSERT_TRUE(env.backend.waitForStalls(3));
    EXPECT_EQ(env.clock.nextDelayMs(), 30000);
    env.backend.releaseStalls();
    EXPECT_TRUE(finish(ranged).ok());
}

TEST_F(PullTest, NothingIsSentWithoutASessionOrUsableUrl)
{
    const PullResult signedOut = finish(sync->pull());
    EXPECT_EQ(failure(signedOut), notAuthenticated);

    env.storeToken(QString()); // an empty stored token is no session
    EXPECT_EQ(failure(finish(sync->pull())), notAuthenticated);

    env.signIn();
    env.ctx.baseUrl = QStringLiteral("not a url");
    EXPECT_EQ(failure(finish(sync->pull())), invalidUrl);
    // An empty base URL is reported as a missing session even though a token is stored, while an
    // unusable one is reported as a bad URL.
    env.ctx.baseUrl = QString();
    EXPECT_EQ(failure(finish(sync->pull())), notAuthenticated);
    EXPECT_EQ(env.backend.requestCount(), 0);
}

// The token is stored, yet the pull ends as not authenticated before any request goes out, so the
// bearer header is never put on an unencrypted connection.
TEST(PullInsecure, APlainHttpBaseUrlNeverReceivesTheToken)
{
    FakeBackend::Options options;
    options.plainHttp = true;
    PullFixture f(options);
    f.env.signIn();
    const PullResult result = finish(f.sync->pull());
    EXPECT_EQ(failure(result), notAuthenticated);
    EXPECT_EQ(f.env.backend.requestCount(), 0);
}

TEST_F(PullTest, A401ForTheStoredTokenEndsTheSession)
{
    env.signIn();
    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::error(401, "Unauthorized")});
    const PullResult result = finish(sync->pull());
    EXPECT_EQ(failure(result), notAuthenticated);
    EXPECT_EQ(env.tokens.currentAuthToken(), std::nullopt);
    EXPECT_EQ(env.secrets.itemCount(), 0);
    // The order of the two notices is part of the check: expiry first, then the general change of
    // state.
    EXPECT_EQ(env.posted, (QStringList{"pendroSessionExpired", "pendroAuthStateChanged"}));
    EXPECT_EQ(env.backend.requestCount(), 1); // a 401 is not tried again
}

// The 401 is held back until a second sign-in has replaced the token. The pull still fails, but
// the answer concerns the first token, so the second one stays stored and no notice is posted.
// Without that comparison, a late answer would sign the user out of the new session.
TEST_F(PullTest, A401ForATokenNoLongerStoredChangesNothing)
{
    const QString first = env.signIn();
    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::stall(401, R"({"error":"expired"})")});
    auto pull = sync->pull();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    const QString second = env.signIn(); // signed in again while the pull was out
    env.backend.releaseStalls();
    const PullResult result = finish(pull);
    EXPECT_EQ(failure(result), notAuthenticated);
    EXPECT_EQ(env.backend.requests()[0].bearerToken(), first);
    EXPECT_EQ(env.tokens.currentAuthToken(), second);
    EXPECT_TRUE(env.posted.isEmpty());
}

// Other statuses end as a Status failure, even 201 with a JSON body that would otherwise fail to
// decode. Three requests for three pulls show that none of them is retried.
TEST_F(PullTest, OnlyA200IsDecoded)
{
    env.signIn();
    env.backend.script("GET", QStringLiteral("/sync/pull"),
                       {Reply::empty(204), Reply::error(404, "gone"), Reply::json(201, "{}")});
    for (int status : {204, 404, 201})
        EXPECT_EQ(failure(finish(sync->pull())), httpError(status));
    EXPECT_EQ(env.backend.requestCount(), 3);
}

TEST_F(PullTest, AServerErrorIsTriedOnceMore)
{
    env.signIn();
    // Only one reply is scripted, so the second attempt gets the backend's regular answer and
    // succeeds.
    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::error(503, "busy")});
    auto recovered = sync->pull();
    ASSERT_TRUE(env.waitForBackoffs(1));
    env.clock.advance(500ms);
    EXPECT_TRUE(finish(recovered).ok());
    EXPECT_EQ(env.backend.requestCount(), 2);

    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::error(500, "down"), Reply::error(500, "down")});
    auto failed = sync->pull();
    // The count includes the back-off of the first pull, so 2 stands for the first back-off of
    // this one.
    ASSERT_TRUE(env.waitForBackoffs(2));
    env.clock.advance(500ms);
    const PullResult result = finish(failed);
    ASSERT_FALSE(result.ok());
    // A 5xx that outlasts the attempts arrives as a Transport failure with the status inside it,
    // not as the Status kind used for a 404.
    ASSERT_EQ(result.error().kind, BackendError::Kind::Transport);
    EXPECT_EQ(result.error().transport.kind, RequestError::Kind::BadServerResponse);
    EXPECT_EQ(result.error().transport.status, 500);
    EXPECT_EQ(env.backend.requestCount(), 4);
}

TEST_F(PullTest, CancellingEndsThePullAtOnce)
{
    env.signIn();
    env.backend.script("GET", QStringLiteral("/sync/pull"), {Reply::stall()});
    const CancelToken cancel = Cancellation::create();
    auto pull = sync->pull(std::nullopt, std::nullopt, 15s, cancel);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    cancel->cancel();
    // The clock is not advanced, so the pull can end only through the token, not through its 15
    // second deadline.
    const PullResult result = finish(pull);
    ASSERT_FALSE(result.ok());
    ASSERT_EQ(result.error().kind, BackendError::Kind::Transport);
    EXPECT_TRUE(result.error().transport.isCancelled());
    env.backend.releaseStalls();
}

// The four arrays are required, while dictionaries and earliestDate may be absent. Absent
// dictionaries give nullopt and an empty list gives an empty list, so callers can tell the two
// apart. For earliestDate, null and absent mean the same.
TEST(PullResponse, DecodesStrictlyAndKeepsNoneApartFromEmpty)
{
    const QByteArray base = R"("tasks":[],"timeEntries":[],"switchLogs":[],"tags":[])";
    auto decode = [&](const QByteArray& rest) { return SyncPullResponse::fromJson("{" + base + rest + "}"); };

    const auto bare = decode("");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->dictionaries, std::nullopt);
    EXPECT_EQ(bare->earliestDate, std::nullopt);

    const auto empty = decode(R"(,"dictionaries":[],"earliestDate":null)");
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->dictionaries.has_value());
    EXPECT_TRUE(empty->dictionaries->isEmpty());
    EXPECT_EQ(empty->earliestDate, std::nullopt);

    const auto full = decode(R"(,"dictionaries":[{"id":"D1","tagId":null,"term":"Kubernetes","hint":"k8s",)"
                             R"("createdAt":"2024-03-01T09:00:00Z","updatedAt":"2024-03-01T09:00:00Z"},)"
                             R"({"id":"D2","tagId":"P1","term":"Pendro","hint":"",)"
                             R"("createdAt":"2024-03-01T09:00:00Z","updatedAt":"2024-03-01T09:00:00Z"}],)"
                             R"("earliestDate":"2023-11-02","unknown":1)");
    ASSERT_TRUE(full);
    ASSERT_EQ(full->dictionaries->size(), 2);
    EXPECT_EQ(full->dictionaries->at(0).tagId, std::nullopt);
    EXPECT_EQ(full->dictionaries->at(1).tagId, QStringLiteral("P1"));
    EXPECT_EQ(full->earliestDate, QStringLiteral("2023-11-02"));

    // Strict means that one bad element fails the whole body instead of being skipped, and that an
    // optional key must still have the right type when present. Unknown keys are ignored, as the
    // full body above shows.
    const QByteArray failing[] = {
        R"({"tasks":[],"timeEntries":[],"switchLogs":[]})", // "tags" missing
        R"({"tasks":[],"timeEntries":[],"switchLogs":[],"tags":null})",
        R"({"tasks":[{"id":"T1"}],"timeEntries":[],"switchLogs":[],"tags":[]})", // one task does not decode
        "{" + base + R"(,"dictionaries":{}})",
        "{" + base + R"(,"dictionaries":[{"id":"D1","term":"x"}]})",
        "{" + base + R"(,"earliestDate":20231102})",
        "[]",
        "not json",
        "",
    };
    for (const QByteArray& body : failing) {
        QString why;
        EXPECT_FALSE(SyncPullResponse::fromJson(body, &why)) << body.constData();
        EXPECT_FALSE(why.isEmpty()) << body.constData();
    }
}

TEST_F(PullTest, AnAnswerThatDoesNotDecodeFailsThePull)
{
    env.signIn();
    env.backend.script("GET", QStringLiteral("/sync/pull"),
                       {Reply::json(200, R"({"tasks":[],"timeEntries":[],"switchLogs":[]})")});
    const PullResult result = finish(sync->pull());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, BackendError::Kind::Decoding);
}

TEST_F(PullTest, TheOffsetHeaderIsTheNegatedOffsetInWholeMinutes)
{
    struct Case
    {
        const char* zone;
        const char* now;
        std::optional<QString> day;
        QString minutes;
    };
    // A readable day replaces the clock as the moment whose offset counts: in January, 2025-07-01
    // still gives Berlin's summer value, -120. Half and quarter hour zones must keep their
    // minutes: Kolkata at +5:30 gives -(5 * 60 + 30) = -330, and Chatham at +12:45 gives -765.
    const Case cases[] = {
        {"Europe/Berlin", "2025-01-15T12:00:00Z", std::nullopt, "-60"},
        {"Europe/Berlin", "2025-07-15T12:00:00Z", std::nullopt, "-120"},
        {"Europe/Berlin", "2025-01-15T12:00:00Z", QStringLiteral("2025-07-01"), "-120"},
        {"America/New_York", "2025-01-15T12:00:00Z", std::nullopt, "300"},
        {"Asia/Kolkata", "2025-01-15T12:00:00Z", std::nullopt, "-330"},
        {"America/St_Johns", "2025-01-15T12:00:00Z", std::nullopt, "210"},
        {"Pacific/Chatham", "2025-07-15T12:00:00Z", std::nullopt, "-765"},
        {"UTC", "2025-01-15T12:00:00Z", std::nullopt, "0"},
        {"Europe/Berlin", "2025-01-15T12:00:00Z", QStringLiteral("2025-13-45"), "-60"}, // unreadable: now
        {"Europe/Berlin", "2025-01-15T12:00:00Z", QStringLiteral("yesterday"), "-60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        env.clock.setTimeZone(QTimeZone(c.zone));
        env.clock.setNow(utc(c.now));
        EXPECT_EQ(sync->timeZoneOffsetMinutes(c.day), c.minutes);
    }
}

TEST_F(PullTest, SessionExpiryActsOnlyForTheStoredToken)
{
    struct Case
    {
        std::optional<QString> stored;
        std::optional<QString> sent;
        bool expires;
    };
    // A sent token of nullopt matches whatever session is stored and ends it. An empty sent token
    // is a real value that differs from "A", so it ends nothing; the two must not be merged.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("A"), false},
        {std::nullopt, std::nullopt, false},
        {QString(), std::nullopt, false}, // an empty stored token is none
        {QStringLiteral("A"), std::nullopt, true},
        {QStringLiteral("A"), QStringLiteral("A"), true},
        {QStringLiteral("B"), QStringLiteral("A"), false},
        {QStringLiteral("A"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.stored.value_or("(none)").toStdString() << " / " << c.sent.value_or("(none)").toStdString());
        // Deleting first gives the cases without a stored token a truly empty store. The notices
        // are cleared after this setup, so only those of handleUnauthorized are compared.
        env.tokens.keychainDelete(TokenStore::tokenAccount);
        if (c.stored)
            env.storeToken(*c.stored);
        env.posted.clear();
        sync->handleUnauthorized(c.sent);
        if (c.expires) {
            EXPECT_EQ(env.tokens.keychainRead(TokenStore::tokenAccount), std::nullopt);
            EXPECT_EQ(env.secrets.itemCount(), 0);
            EXPECT_EQ(env.posted, (QStringList{"pendroSessionExpired", "pendroAuthStateChanged"}));
        } else {
            // A stored empty string must still read back as an empty string here: it is no
            // session, but it is not removed either.
            EXPECT_EQ(env.tokens.keychainRead(TokenStore::tokenAccount), c.stored);
            EXPECT_TRUE(env.posted.isEmpty());
        }
    }
}
