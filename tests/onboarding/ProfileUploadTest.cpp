/*
 * Tests ProfileUpload against the fake backend: what goes into the POST /profile body, which
 * replies clear the pending flag, and what happens when calls overlap. The answers and the flag
 * both live in the defaults, so a test stores them, runs the upload, then looks at the requests
 * received and at the flag. Overlaps are arranged with stalled replies, which hold a request open
 * until the test releases it.
 */
#include "backend/ProfileUpload.h"
#include "support/BackendTestEnv.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Reply = FakeBackend::Reply;

namespace {

const QString pending = u"pendro.profile.pendingSync"_s;

struct UploadFixture : ::testing::Test
{
    BackendTestEnv env;
    MemoryUserDefaults defaults;
    ProfileUpload upload{{&env.ctx, &defaults}};
    // Signs in through `env`, so it has to stay declared below it.
    QString token = env.signIn();

    QList<FakeBackend::Request> sent() const { return env.backend.requests("POST", "/profile"); }
    static QJsonObject body(const FakeBackend::Request& r) { return QJsonDocument::fromJson(r.body).object(); }
};

} // namespace

TEST_F(UploadFixture, ClearsThePendingFlagOnlyOn200And204)
{
    defaults.setString(u"pendro.profile.source"_s, u"youtube"_s);
    defaults.setString(u"pendro.profile.role"_s, u""_s);
    for (const auto& [status, cleared] :
         {std::pair{200, true}, {204, true}, {201, false}, {401, false}, {500, false}}) {
        // Set again in each round because a 200 or 204 clears it; dropping the old requests keeps
        // the count at one.
        defaults.setBool(pending, true);
        env.backend.clearRequests();
        env.backend.script("POST", u"/profile"_s, {Reply::empty(status)});
        finish(upload.upload(token));
        ASSERT_EQ(sent().size(), 1) << status;
        // The empty role is left out of the body, not sent as an empty string.
        EXPECT_EQ(body(sent().first()), (QJsonObject{{u"source"_s, u"youtube"_s}}));
        EXPECT_EQ(sent().first().header("authorization"), "Bearer " + token.toUtf8());
        EXPECT_EQ(sent().first().header("content-type"), "application/json");
        EXPECT_EQ(defaults.boolean(pending), !cleared) << status;
    }
    EXPECT_TRUE(env.posted.size() <= 1); // a 401 posts nothing of its own
}

TEST_F(UploadFixture, SendsNothingWithoutSomethingPending)
{
    defaults.setString(u"pendro.profile.role"_s, u"engineer"_s);
    finish(upload.upload(token)); // flag absent
    defaults.setBool(pending, false);
    finish(upload.upload(token));
    // flag set but every answer empty: no empty body goes out, the flag stays
    defaults.setString(u"pendro.profile.role"_s, u""_s);
    defaults.setBool(pending, true);
    finish(upload.upload(token));
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(defaults.boolean(pending), true);
}

TEST_F(UploadFixture, AChangeDuringAnUploadIsNotLost)
{
    defaults.setString(u"pendro.profile.role"_s, u"engineer"_s);
    defaults.setBool(pending, true);

    // (the backend counts every stall begun so far)
    // changed while in flight, no further call: the answer stays pending
    env.backend.script("POST", u"/profile"_s, {Reply::stall(200)});
    auto first = upload.upload(token);
    // Once the stall has begun, the request has left with "engineer"; changing the role sooner
    // could put the new answer into the first body.
    ASSERT_TRUE(env.backend.waitForStalls(1));
    defaults.setString(u"pendro.profile.role"_s, u"designer"_s);
    env.backend.releaseStalls();
    finish(first);
    EXPECT_EQ(defaults.boolean(pending), true);

    // changed while in flight and called again meanwhile: it runs once more
    env.backend.clearRequests();
    env.backend.script("POST", u"/profile"_s, {Reply::stall(200), Reply::empty(204)});
    // Starts from what the first part left behind, the flag still set and the role "designer",
    // which is why the first body below holds that role.
    auto second = upload.upload(token);
    ASSERT_TRUE(env.backend.waitForStalls(2));
    defaults.setString(u"pendro.profile.role"_s, u"manager"_s);
    auto meanwhile = upload.upload(token);
    EXPECT_TRUE(meanwhile.isReady()); // not queued behind: it only asks for one more run
    env.backend.releaseStalls();
    finish(second);
    ASSERT_EQ(sent().size(), 2);
    EXPECT_EQ(body(sent().at(0)).value(u"role"_s), u"designer"_s);
    EXPECT_EQ(body(sent().at(1)).value(u"role"_s), u"manager"_s);
    EXPECT_EQ(defaults.boolean(pending), false);

    // two calls with nothing changed send one request
    env.backend.clearRequests();
    defaults.setBool(pending, true);
    env.backend.script("POST", u"/profile"_s, {Reply::stall(200)});
    auto third = upload.upload(token);
    ASSERT_TRUE(env.backend.waitForStalls(3));
    // Finishes while the first request is still stalled; if this call waited for that one, the
    // test would never reach the release.
    finish(upload.upload(token));
    env.backend.releaseStalls();
    finish(third);
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(defaults.boolean(pending), false);
}

TEST(ProfileUploadPlainHttpTest, SendsNothingOverPlainHttp)
{
    FakeBackend::Options options;
    options.plainHttp = true;
    BackendTestEnv env(options);
    MemoryUserDefaults defaults;
    defaults.setString(u"pendro.profile.role"_s, u"engineer"_s);
    defaults.setBool(u"pendro.profile.pendingSync"_s, true);
    ProfileUpload upload({&env.ctx, &defaults});
    // An answer, a set flag and a token are all there, so only the plain HTTP address can hold the
    // request back. The flag stays set, keeping the answer pending.
    finish(upload.upload(u"token"_s));
    EXPECT_TRUE(env.backend.requests().isEmpty());
    EXPECT_EQ(defaults.boolean(u"pendro.profile.pendingSync"_s), true);
}
