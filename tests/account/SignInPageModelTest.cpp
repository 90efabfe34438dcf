/*
 * Drives the sign-in page model from the e-mail step through the code step to the signed-in view
 * and back out, checking what the page shows against what the fake backend received. Replies are
 * scripted before the action that asks for them, and a stalled reply holds a request open so that
 * the state in between can be examined. Network work moves only while events are processed, and
 * the pauses and timeouts only when a test advances the clock, so each test has to wait for one
 * before it moves the other.
 */
#include "SignInFixture.h"

#include "support/PushBodies.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = FakeBackend::Reply;
using View = SignInPageModel::View;
using Step = SignInPageModel::Step;

namespace {

using SignInPage = SignInFixture;

// Returns at once if the page is not busy, so call it after an action that made it busy. Idle does
// not mean finished: after a verified code the pull, the profile upload and the pause still run
// while busy() is already false.
bool idle(const SignInPageModel& page)
{
    return processEventsUntil([&] { return !page.busy(); });
}

} // namespace

// The check wants an "@" and a full stop anywhere in the text: "ada@example" lacks the one,
// "ada.example.com" the other.
TEST_F(SignInPage, RefusesAnAddressWithoutAtSignOrFullStopAndSendsItAsTyped)
{
    const struct
    {
        QString typed;
        bool accepted;
    } cases[] = {
        {u"   "_s, false}, // spaces enable the button, the check refuses them
        {u"ada@example"_s, false},
        {u"ada.example.com"_s, false},
        {u"a.b@example"_s, true}, // a full stop before the "@" is enough
        {u"  Ada@Example.COM\t"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Emptied for each case, so the check after the loop sees the last case alone: one
        // request, although two addresses are accepted.
        env.backend.clearRequests();
        auto page = makePage();
        page->codeSignIn()->setEmail(c.typed);
        EXPECT_TRUE(page->codeSignIn()->canSend());
        page->codeSignIn()->sendCode();
        if (!c.accepted) {
            EXPECT_FALSE(page->busy());
            EXPECT_EQ(page->codeSignIn()->error(), u"Enter a valid email address.");
            EXPECT_EQ(page->view(), View::EmailStep);
            continue;
        }
        // Busy is set within sendCode() itself, before any event is processed, so the button is
        // already off when the call returns.
        EXPECT_TRUE(page->busy());
        EXPECT_EQ(page->codeSignIn()->sendLabel(), u"Sending…");
        EXPECT_FALSE(page->codeSignIn()->canSend());
        ASSERT_TRUE(idle(*page));
        EXPECT_EQ(page->codeSignIn()->error(), u"");
        EXPECT_EQ(page->view(), View::CodeStep);
        EXPECT_EQ(page->codeSignIn()->email(), c.typed); // the code step shows it as typed
        EXPECT_EQ(page->codeSignIn()->sendLabel(), u"Send code");
    }
    // only the accepted ones reached the backend, trimmed and lower-cased there
    const auto sent = env.backend.requests("POST", "/auth/otp/send");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json().value(u"email"_s).toString(), u"ada@example.com");
}

// Unlike a field of spaces, an empty one gives no error message; sendCode() has to refuse by
// itself, since Return does not go through the disabled button.
TEST_F(SignInPage, AnEmptyAddressSendsNothing)
{
    auto page = makePage();
    EXPECT_FALSE(page->codeSignIn()->canSend());
    page->codeSignIn()->sendCode(); // Return in the empty field
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(page->codeSignIn()->error(), u"");
    EXPECT_EQ(env.backend.requestCount(), 0);
}

TEST_F(SignInPage, TooManyRequestsShowsTheWaitAndStaysOnTheEmailStep)
{
    // Only one reply is scripted, so the second send below gets the backend's ordinary answer. The
    // 30 of the header is the number in the message.
    env.backend.script("POST", u"/auth/otp/send"_s, {Reply::json(429).withHeader("Retry-After", "30")});
    auto page = makePage();
    page->codeSignIn()->setEmail(ada);
    page->codeSignIn()->sendCode();
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(page->codeSignIn()->error(), u"Too many requests. Try again in 30s.");
    EXPECT_EQ(page->view(), View::EmailStep);
    EXPECT_EQ(page->codeSignIn()->email(), ada);

    // the next send starts without the message, and a success leaves none
    page->codeSignIn()->sendCode();
    // Checked before events are processed: the old message goes when the send starts, not when its
    // answer arrives. The clock has not moved either, so the page does not enforce the 30 seconds.
    EXPECT_EQ(page->codeSignIn()->error(), u"");
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(page->view(), View::CodeStep);
}

TEST_F(SignInPage, EveryChangeOfTheCodePassesTheFilter)
{
    auto page = makePage();
    page->codeSignIn()->setEmail(ada);
    page->codeSignIn()->sendCode();
    ASSERT_TRUE(idle(*page));
    // Created after the send has finished, so that it counts only what the edits of the code emit.
    QSignalSpy changes(page.get(), &SignInPageModel::changed);
    page->codeSignIn()->setCode(u"12345"_s);
    EXPECT_FALSE(page->codeSignIn()->canVerify());
    page->codeSignIn()->verify(); // Return with five does nothing
    EXPECT_FALSE(page->busy());
    page->codeSignIn()->setCode(u"12345x"_s); // the field holds more than was kept: it is told to show the code again
    EXPECT_EQ(page->codeSignIn()->code(), u"12345");
    // One signal for each setCode(), none for the refused verify(). The second comes although the
    // kept code is still "12345"; without it the field would go on showing the "x".
    EXPECT_EQ(changes.size(), 2);
    page->codeSignIn()->setCode(u"123456\uFE0F\u20E3"_s); // the sixth is a keycap: eight UTF-16 units
    EXPECT_TRUE(page->codeSignIn()->canVerify());
    EXPECT_EQ(page->codeSignIn()->verifyLabel(), u"Verify");
}

// A refused code stays in the field to be corrected and stores no session. Going back drops the
// code and the message but not the address.
TEST_F(SignInPage, AWrongCodeKeepsTheCodeAndBackKeepsTheAddress)
{
    env.backend.script("POST", u"/auth/otp/verify"_s, {Reply::json(401, QByteArray("{}"))});
    auto page = makePage();
    page->codeSignIn()->setEmail(ada);
    page->codeSignIn()->sendCode();
    ASSERT_TRUE(idle(*page));
    page->codeSignIn()->setCode(u"000000"_s);
    page->codeSignIn()->verify();
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(page->codeSignIn()->verifyLabel(), u"Verifying…");
    page->codeSignIn()->back(); // disabled while verifying
    EXPECT_EQ(page->view(), View::CodeStep);
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(page->codeSignIn()->error(), u"Invalid or expired code");
    EXPECT_EQ(page->view(), View::CodeStep);
    EXPECT_EQ(page->codeSignIn()->code(), u"000000");
    EXPECT_EQ(page->knownEmail(), u"");

    page->codeSignIn()->back();
    EXPECT_EQ(page->view(), View::EmailStep);
    EXPECT_EQ(page->codeSignIn()->email(), ada);
    EXPECT_EQ(page->codeSignIn()->code(), u"");
    EXPECT_EQ(page->codeSignIn()->error(), u"");
}

// Two stalled replies split what follows a verified code into stages: the pull, the profile
// upload, then a pause of 1.5 s. The account shows from the first stage on, while the typed fields
// last until the pause ends.
TEST_F(SignInPage, AVerifiedCodeShowsTheAccountAtOnceAndEmptiesTheFieldsAfterPullUploadAndPause)
{
    defaults.setString(SettingsKeys::profileRole, u"engineer"_s);
    // Marks the role as not yet uploaded, which gives the follow-up a profile to send.
    defaults.setBool(SettingsKeys::profilePendingSync, true);
    env.backend.script("GET", u"/sync/pull"_s,
                       {Reply::stall(200, R"({"tasks":[],"timeEntries":[],"switchLogs":[],"tags":[]})")});
    env.backend.script("POST", u"/profile"_s, {Reply::stall(200)});
    auto page = makePage();
    const QString typed = u"Ada@Example.com"_s;
    page->codeSignIn()->setEmail(typed);
    page->codeSignIn()->sendCode();
    ASSERT_TRUE(idle(*page));
    page->codeSignIn()->setCode(env.backend.lastCode(ada));
    const QString code = page->codeSignIn()->code();
    page->codeSignIn()->verify();
    ASSERT_TRUE(processEventsUntil([&] { return page->view() == View::SignedIn; }));
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(page->step(), Step::Done);
    EXPECT_EQ(page->knownEmail(), ada); // as the backend has it
    EXPECT_EQ(page->title(), u"You're all set");

    // the launch pull first; the fields stay until the end
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_EQ(requestsTo("POST", "/profile"), 0);
    EXPECT_EQ(page->codeSignIn()->email(), typed);
    // Lets the pull finish so that the upload can start. The wait for two that follows counts both
    // stalls, the released pull and the profile.
    env.backend.releaseStalls();
    // then the profile, with the new token
    ASSERT_TRUE(env.backend.waitForStalls(2));
    const auto profile = env.backend.requests("POST", "/profile");
    ASSERT_EQ(profile.size(), 1);
    EXPECT_TRUE(env.backend.isTokenValid(profile.first().bearerToken()));
    EXPECT_EQ(page->codeSignIn()->code(), code);
    env.backend.releaseStalls();
    // then 1.5 s on the clock
    ASSERT_TRUE(processEventsUntil([&] { return env.clock.pendingDelaysMs().contains(1500); }));
    // The pause must already be pending, hence the wait above; time advanced earlier would not
    // count towards it. 1499 ms leaves the fields alone and one more makes 1500 and empties them.
    env.clock.advance(1499ms);
    EXPECT_EQ(page->codeSignIn()->email(), typed);
    env.clock.advance(1ms);
    EXPECT_EQ(page->codeSignIn()->email(), u"");
    EXPECT_EQ(page->codeSignIn()->code(), u"");
    // The step returns to the start while the view stays: a stored session decides the view ahead
    // of the step.
    EXPECT_EQ(page->step(), Step::Email);
    EXPECT_EQ(page->view(), View::SignedIn); // still the verified account
}

TEST_F(SignInPage, WhatFollowsASignInGoesOnWhenThePageGoesAway)
{
    defaults.setString(SettingsKeys::profileRole, u"engineer"_s);
    defaults.setBool(SettingsKeys::profilePendingSync, true);
    env.backend.script("POST", u"/profile"_s, {Reply::empty(204)});
    auto page = makePage();
    page->codeSignIn()->setEmail(ada);
    page->codeSignIn()->sendCode();
    ASSERT_TRUE(idle(*page));
    page->codeSignIn()->setCode(env.backend.lastCode(ada));
    page->codeSignIn()->verify();
    // No event has been processed since verify(), so the page goes while the verification is still
    // under way. The pull and the upload must therefore not depend on it.
    page.reset(); // the gate gives way to the main window
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo("POST", "/profile") == 1; }));
    EXPECT_EQ(requestsTo("GET", "/sync/pull"), 1);
    // A missing key counts as still pending, so this ends only when false has been stored after
    // the 204.
    EXPECT_TRUE(processEventsUntil([&] { return !defaults.boolean(SettingsKeys::profilePendingSync).value_or(true); }));
}

// The stalled pull holds back the first sign-in's follow-up until the user has signed out and
// typed another address. Its pause then ends while the page is in use for that address, and must
// not empty the fields.
TEST_F(SignInPage, ASignOutDuringThePauseAfterASignInKeepsWhatIsTypedNext)
{
    env.backend.script("GET", u"/sync/pull"_s,
                       {Reply::stall(200, R"({"tasks":[],"timeEntries":[],"switchLogs":[],"tags":[]})")});
    auto page = makePage();
    page->codeSignIn()->setEmail(ada);
    page->codeSignIn()->sendCode();
    ASSERT_TRUE(idle(*page));
    page->codeSignIn()->setCode(env.backend.lastCode(ada));
    page->codeSignIn()->verify();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    page->signOut();
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(page->view(), View::EmailStep);

    page->codeSignIn()->setEmail(u"bo@example.com"_s);
    page->codeSignIn()->sendCode();
    ASSERT_TRUE(idle(*page));
    env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return env.clock.pendingDelaysMs().contains(1500); }));
    env.clock.advance(1500ms);
    EXPECT_EQ(page->view(), View::CodeStep);
    EXPECT_EQ(page->codeSignIn()->email(), u"bo@example.com");
}

TEST_F(SignInPage, SignOutWaitsAtMostFiveSecondsForTheOutboxAndStartsOnce)
{
    signIn();
    // Read before the sign-out clears it, to compare with the token the logout request carries.
    const QString token = env.tokens.currentAuthToken().value();
    outbox->drain().setPaused(true); // operations that never drain
    outbox->enqueue(u"POST"_s, u"/tags"_s, PushBodies::tag(u"P1"_s, u"Work"_s), u"P1"_s);
    auto page = makePage();
    ASSERT_EQ(page->view(), View::SignedIn);
    EXPECT_EQ(page->knownEmail(), ada);

    page->signOut();
    page->signOut(); // the button is never disabled: a second press starts nothing
    EXPECT_TRUE(page->busy());
    env.clock.advance(4999ms);
    // Lets a logout started too early reach the backend, so that the zero below means something.
    // 4999 ms is one short of the limit.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("POST", "/auth/logout"), 0);
    EXPECT_EQ(page->view(), View::SignedIn); // unchanged while it signs out
    env.clock.advance(1ms);
    ASSERT_TRUE(idle(*page));
    const auto logouts = env.backend.requests("POST", "/auth/logout");
    // Exactly one, although signOut() was called twice.
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts.first().bearerToken(), token);
    EXPECT_FALSE(env.tokens.currentAuthToken());
    EXPECT_FALSE(defaults.contains(SettingsKeys::authEmail));
    EXPECT_EQ(page->view(), View::EmailStep);
    EXPECT_EQ(page->title(), u"Sign in to Pendro");
}

TEST_F(SignInPage, SignOutSendsWhatTheOutboxHoldsFirst)
{
    signIn();
    // The outbox was built in SetUp(), before signIn() stored a user, so it is rebound before
    // anything is queued.
    outbox->rebindToCurrentUser();
    env.backend.script("POST", u"/tags"_s, {Reply::stall(200)});
    outbox->enqueue(u"POST"_s, u"/tags"_s, PushBodies::tag(u"P1"_s, u"Work"_s), u"P1"_s);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    auto page = makePage();
    page->signOut();
    // Twice the 150 ms used below, so the sign-out has looked at the queue while the operation is
    // still held.
    env.clock.advance(300ms);
    EXPECT_EQ(requestsTo("POST", "/auth/logout"), 0);
    env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return outbox->ops().isEmpty(); }));
    env.clock.advance(150ms); // the next look at the queue
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(requestsTo("POST", "/auth/logout"), 1);
    EXPECT_FALSE(env.tokens.currentAuthToken());
}

// An e-mail without a token does not count as signed in, yet signing out must still remove it and
// announce the change once.
TEST_F(SignInPage, SignOutWithoutAStoredTokenSendsNoLogoutAndStillClearsTheSession)
{
    defaults.setString(SettingsKeys::authEmail, ada); // left without its token
    auto page = makePage();
    EXPECT_EQ(page->view(), View::EmailStep);
    page->signOut();
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(env.backend.requestCount(), 0);
    EXPECT_FALSE(defaults.contains(SettingsKeys::authEmail));
    EXPECT_EQ(env.posted, QStringList{u"pendroAuthStateChanged"_s});
}

TEST_F(SignInPage, FollowsTheStoredSessionWhileItShows)
{
    // The other half of the rule: the view needs both token and e-mail, and here the e-mail is
    // absent until it is stored below.
    env.storeToken(u"a-token"_s); // a token but no e-mail: not signed in
    auto page = makePage();
    EXPECT_EQ(page->view(), View::EmailStep);
    EXPECT_FALSE(page->signedIn());

    defaults.setString(SettingsKeys::authEmail, ada);
    env.notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    EXPECT_EQ(page->view(), View::SignedIn);
    EXPECT_EQ(page->knownEmail(), ada);

    auth->clearSession(); // a sign-out or an expiry elsewhere
    // No events are processed in between, so the view has to be right as soon as clearSession()
    // returns.
    EXPECT_EQ(page->view(), View::EmailStep);
}
