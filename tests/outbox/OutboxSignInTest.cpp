// Signing in with a one-time code hands the changes made while signed out to the
// new user's queue, which then reaches the backend with the new session.
#include "DrainFixture.h"

#include "backend/AuthService.h"
#include "support/PushBodies.h"

using OutboxSignIn = DrainFixture;

TEST_F(OutboxSignIn, ChangesMadeSignedOutFollowTheUserAndAreSentWithTheNewSession)
{
    tokens->keychainDelete(TokenStore::tokenAccount);
    SyncOutbox& box = makeDrainingOutbox();
    box.enqueue("POST", "/tags", PushBodies::tag("G1", "Offline project"), "G1");
    box.enqueue("PATCH", "/tags/G1", QJsonObject{{"name", "Renamed"}}, "G1");
    settle();
    EXPECT_EQ(backend.requestCount(), 0); // nobody to send them for

    AuthService::Dependencies authDeps;
    authDeps.backend = &ctx;
    authDeps.defaults = defaults.get();
    authDeps.hooks.rebindOutbox = [&box] { box.rebindToCurrentUser(); };
    AuthService auth(authDeps);
    ASSERT_TRUE(finish(auth.sendCode("grace@example.com")).ok());
    const auto session = finish(auth.verifyCode("grace@example.com", backend.lastCode("grace@example.com")));
    ASSERT_TRUE(session.ok());

    const QString userQueue = ofUser(session.value().userId);
    EXPECT_EQ(box.collection(), userQueue);
    EXPECT_EQ(stored(userQueue), box.ops());
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());

    box.drain().kick();
    ASSERT_TRUE(drained());
    const auto sent = pushes();
    ASSERT_EQ(sent.size(), 2);
    for (const auto& r : sent)
        EXPECT_EQ(r.bearerToken(), session.value().token);
    EXPECT_EQ(backend.record("grace@example.com", "tags", "G1")->value("name").toString(), "Renamed");
    EXPECT_TRUE(rawRows(userQueue).isEmpty());
}
