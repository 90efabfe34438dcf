/*
 * Drives `AccountPageModel` against a fake backend and checks what the user sees, what is sent and
 * what stays stored. The cases cover the initials, changing the name, deleting the account,
 * signing out, the sync status and the role. Most tests sign in, script a reply, act on the page
 * and then run the event loop until the page is idle. Replies that stall hold a request open, so
 * that two operations can overlap in a known order. Many checks turn on state the page shares with
 * the rest of the app: the settings, the token store, the outbox and the posted notifications.
 */
#include "SignInFixture.h"

#include "platform/SettingsKeys.h"
#include "store/TaskLifecycle.h"
#include "support/PushBodies.h"

#include "ui/account/AccountInitials.h"
#include "ui/account/AccountPageModel.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = FakeBackend::Reply;

namespace {

// Adds to the sign-in fixture what the account tests share: building the page on the fixture's
// services, a queue that stands still, and counters for stored rows and posted notifications.
class AccountPage : public SignInFixture
{
protected:
    std::unique_ptr<AccountPageModel> makeAccount()
    {
        auto page = std::make_unique<AccountPageModel>();
        page->setServices(services.get());
        return page;
    }
    // Signed in, with one change of the user queued and the outbox paused (it
    // stays paused after a session end, as it was), so the queue stays as it is.
    void signInWithQueuedChange()
    {
        signIn();
        outbox->rebindToCurrentUser();
        // Pausing has to come before the enqueue, or the change could be sent and leave the queue
        // before the test looks at it.
        outbox->drain().setPaused(true);
        outbox->enqueue(u"POST"_s, u"/tags"_s, PushBodies::tag(u"P1"_s, u"Work"_s), u"P1"_s);
    }
    qsizetype userQueueRows() const
    {
        // Counts what is stored under this user's own collection, so it still works after the
        // session has ended, when the outbox's pending count may no longer speak for that user.
        qsizetype rows = 0;
        defaults.readRows(OutboxRows::collectionForUser(env.backend.userIdOf(ada)),
                          [&](const QString&, QByteArrayView) { ++rows; });
        return rows;
    }
    void useBaseUrl(const QString& url) { env.ctx.baseUrl = url; }
    qsizetype posts(const char* name) const { return env.posted.count(QString::fromLatin1(name)); }
};

// Runs the event loop until neither a sign-out, a deletion nor a name change is under way. Callers
// assert the result, so an operation that never ends fails the test there.
bool idle(const AccountPageModel& page)
{
    return processEventsUntil([&] { return !page.signingOut() && !page.deleteBusy() && !page.nameSaving(); });
}

} // namespace

TEST(AccountInitials, FromTheNameElseFromTheAddress)
{
    // The name decides unless it is blank, then the part of the address before "@". Two or more
    // parts give the first letter of the first two, so "a.b-c" is AB; a single part gives its
    // first two letters, or one if it has no more.
    const struct
    {
        QString name, email, initials;
    } cases[] = {
        {u""_s, u"first.last@example.com"_s, u"FL"_s},
        {u""_s, u"first@example.com"_s, u"FI"_s},
        {u""_s, u"a.b-c@example.com"_s, u"AB"_s},
        {u""_s, u"x@example.com"_s, u"X"_s},
        {u""_s, u""_s, u""_s},
        {u" \t"_s, u"first.last@example.com"_s, u"FL"_s},
        {u"First Last"_s, u"x@example.com"_s, u"FL"_s},
        {u"  first \t last  "_s, u""_s, u"FL"_s},
        {u"First"_s, u""_s, u"FI"_s},
        {u"élan vital"_s, u""_s, u"ÉV"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profileInitials(c.name, c.email), c.initials) << c.name.toStdString() << c.email.toStdString();
}

TEST_F(AccountPage, ShowsTheSignedInAccountAndTheSignInPageOtherwise)
{
    // An address alone must not count as a session. The page also keeps its answer after `signIn`
    // until the notification arrives, which is why `signedIn` is read both before and after the
    // post.
    defaults.setString(SettingsKeys::authEmail, ada); // an e-mail without its token
    auto page = makeAccount();
    EXPECT_FALSE(page->signedIn());
    signIn();
    EXPECT_FALSE(page->signedIn()); // until the app is told
    env.notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    EXPECT_TRUE(page->signedIn());
    EXPECT_EQ(page->email(), ada);
}

TEST_F(AccountPage, TheNameOffersSavingOnlyWhenItDiffersTrimmed)
{
    signIn();
    defaults.setString(SettingsKeys::authName, u"First"_s);
    auto page = makeAccount();
    EXPECT_EQ(page->displayName(), u"First");
    // The trailing space vanishes in the comparison, so this equals the stored "First" and there
    // is nothing to save.
    page->setDisplayName(u"First "_s);
    EXPECT_FALSE(page->isNameChanged());
    page->setDisplayName(u"First Last"_s);
    EXPECT_TRUE(page->isNameChanged());
    EXPECT_EQ(page->initials(), u"FL"); // before anything is saved
    page->setDisplayName(u""_s);
    EXPECT_TRUE(page->isNameChanged());
    // With the name emptied the initials come from the address again, although the stored name is
    // still "First".
    EXPECT_EQ(page->initials(), u"AD");
}

TEST_F(AccountPage, EachFailedNameChangeSaysWhyAndKeepsTheStoredName)
{
    const QString port = QString::number(env.backend.port());
    // `baseUrl` and `reply` are set only where a case departs from the defaults. `sent` tells
    // refusals made before any request from failures the backend answered. 201 and 204 are in the
    // table because a name change counts as saved on 200 alone.
    const struct
    {
        const char* what;
        std::optional<QString> baseUrl; // none: the backend's own
        std::optional<Reply> reply;
        QString message;
        bool sent;
    } cases[] = {
        {"http base",
         u"http://127.0.0.1:"_s + port,
         {},
         u"Couldn't save your name: Refusing to send credentials over an insecure connection."_s,
         false},
        {"JSON error",
         {},
         Reply::error(500, u"Database down"_s),
         u"Couldn't save your name (HTTP 500). Please try again."_s,
         true},
        {"bare status", {}, Reply::empty(503), u"Couldn't save your name (HTTP 503). Please try again."_s, true},
        {"401",
         {},
         Reply::error(401, u"Unauthorized"_s),
         u"Couldn't save your name (HTTP 401). Please try again."_s,
         true},
        {"204", {}, Reply::empty(204), u"Couldn't save your name (HTTP 204). Please try again."_s, true},
        {"201", {}, Reply::json(201), u"Couldn't save your name (HTTP 201). Please try again."_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signIn();
        defaults.setString(SettingsKeys::authName, u"First"_s);
        useBaseUrl(c.baseUrl.value_or(env.backend.baseUrl()));
        // Drops the requests of the sign-in and of earlier rounds, so the count below covers this
        // case only.
        env.backend.clearRequests();
        if (c.reply)
            env.backend.script("PUT", u"/auth/me"_s, {*c.reply});
        env.posted.clear();
        auto page = makeAccount();
        // Padded on purpose: the check after the failure shows that the field keeps exactly what
        // was typed, not a trimmed copy.
        page->setDisplayName(u"  Second  "_s);
        page->saveDisplayName();
        ASSERT_TRUE(idle(*page));
        EXPECT_EQ(page->nameError(), c.message);
        EXPECT_EQ(requestsTo("PUT", "/auth/me"), c.sent ? 1 : 0);
        EXPECT_EQ(defaults.string(SettingsKeys::authName), u"First"_s);
        EXPECT_EQ(page->displayName(), u"  Second  "); // kept for another try
        // Even a 401 leaves the token in place here, so a failed name change does not sign the
        // user out.
        EXPECT_TRUE(env.tokens.currentAuthToken());    // no session expiry here
        EXPECT_EQ(posts(NotificationCenter::ProfileChanged), 0);
    }
}

TEST_F(AccountPage, ANameChangeWithoutASessionOrANetworkSaysSo)
{
    defaults.setString(SettingsKeys::authEmail, ada);
    auto page = makeAccount();
    page->setDisplayName(u"Ada"_s);
    page->saveDisplayName();
    // Checked without running the event loop: with no token the call must fail at once and not
    // start saving.
    EXPECT_FALSE(page->nameSaving());
    EXPECT_EQ(page->nameError(), u"Sign in again to change your name.");
    EXPECT_EQ(env.backend.requestCount(), 0);

    signIn();
    env.backend.script("PUT", u"/auth/me"_s, {Reply::drop()});
    // Same page and same typed name as before; now there is a token, and the dropped connection is
    // what fails.
    page->saveDisplayName();
    ASSERT_TRUE(idle(*page));
    EXPECT_TRUE(page->nameError().startsWith(u"Couldn't save your name: ")) << page->nameError().toStdString();
    // The reason after the prefix comes from the network layer and its wording may vary, so the
    // test asks only that there is one.
    EXPECT_GT(page->nameError().size(), QStringLiteral("Couldn't save your name: ").size());
}

TEST_F(AccountPage, A200SavesTheNameOnceAndAnnouncesIt)
{
    signIn();
    defaults.setString(SettingsKeys::authName, u"First"_s);
    env.backend.script("PUT", u"/auth/me"_s, {Reply::json(200)});
    env.posted.clear();
    auto page = makeAccount();
    page->setDisplayName(u" First Last\t"_s);
    page->saveDisplayName();
    // Saving must show as soon as the call returns, before any event is processed.
    EXPECT_TRUE(page->nameSaving());
    ASSERT_TRUE(idle(*page));
    const auto puts = env.backend.requests("PUT", "/auth/me");
    ASSERT_EQ(puts.size(), 1);
    // Compares the whole object, so a further field in the body would fail the test as well as an
    // untrimmed name.
    EXPECT_EQ(puts.first().json(), (QJsonObject{{u"name"_s, u"First Last"_s}}));
    EXPECT_EQ(puts.first().header("content-type").value_or(""), "application/json");
    EXPECT_FALSE(puts.first().hasHeader("x-client"));
    EXPECT_EQ(page->nameError(), u"");
    EXPECT_EQ(defaults.string(SettingsKeys::authName), u"First Last"_s);
    // After success the field takes the trimmed name too; that makes it equal to the stored one
    // and leaves nothing to save.
    EXPECT_EQ(page->displayName(), u"First Last");
    EXPECT_FALSE(page->isNameChanged());
    EXPECT_EQ(posts(NotificationCenter::ProfileChanged), 1);
}

// Return is not held back while a change is sent: each press sends one.
TEST_F(AccountPage, ASecondReturnWhileANameIsSentStartsAnotherChange)
{
    signIn();
    defaults.setString(SettingsKeys::authName, u"First"_s);
    // Two held replies, one for each press. Waiting for the first stall before pressing again
    // makes sure that the changes overlap.
    env.backend.script("PUT", u"/auth/me"_s, {Reply::stall(200), Reply::stall(200)});
    env.posted.clear();
    auto page = makeAccount();
    page->setDisplayName(u"Second"_s);
    page->saveDisplayName();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_TRUE(page->nameSaving());
    page->saveDisplayName();
    ASSERT_TRUE(env.backend.waitForStalls(2));
    env.backend.releaseStalls();
    // Waits for two announcements instead of an idle page, as each successful change posts its
    // own.
    ASSERT_TRUE(processEventsUntil([&] { return posts(NotificationCenter::ProfileChanged) == 2; }));
    EXPECT_EQ(requestsTo("PUT", "/auth/me"), 2);
    EXPECT_FALSE(page->nameSaving());
    EXPECT_EQ(page->nameError(), u"");
    EXPECT_EQ(defaults.string(SettingsKeys::authName), u"Second"_s);
}

TEST_F(AccountPage, EachFailedDeletionSaysWhyAndKeepsSessionDataAndQueue)
{
    const QString port = QString::number(env.backend.port());
    // The table pairs each way a deletion can fail with the text shown for it. A message from the
    // backend is shown as it is; without one the text names the HTTP status.
    const struct
    {
        const char* what;
        bool token;
        std::optional<QString> baseUrl;
        std::optional<Reply> reply;
        QString message; // empty: a network error's text
    } cases[] = {
        {"no token", false, {}, {}, u"Not signed in."_s},
        {"http base",
         true,
         u"http://127.0.0.1:"_s + port,
         {},
         u"Refusing to send credentials over an insecure connection."_s},
        {"JSON error", true, {}, Reply::error(500, u"Try later"_s), u"Try later"_s},
        {"bare status", true, {}, Reply::empty(500), u"Could not delete the account (HTTP 500)."_s},
        {"401", true, {}, Reply::empty(401), u"Could not delete the account (HTTP 401)."_s},
        {"network", true, {}, Reply::drop(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signInWithQueuedChange();
        // The token goes only after the change is queued, so this case too has a queue that must
        // survive.
        if (!c.token)
            env.tokens.keychainDelete(TokenStore::tokenAccount);
        useBaseUrl(c.baseUrl.value_or(env.backend.baseUrl()));
        if (c.reply)
            env.backend.script("DELETE", u"/auth/me"_s, {*c.reply});
        env.posted.clear();
        // Taken just before the deletion, since rounds share the fixture and rows from earlier
        // ones may still be there. The checks below compare with these values, not with fixed
        // counts.
        const int queued = outbox->pendingCount();
        const qsizetype rows = userQueueRows();
        auto page = makeAccount();
        page->deleteAccount();
        ASSERT_TRUE(idle(*page));
        if (c.message.isEmpty())
            EXPECT_TRUE(page->deleteError().startsWith(u"Network error: ")) << page->deleteError().toStdString();
        else
            EXPECT_EQ(page->deleteError(), c.message);
        EXPECT_EQ(page->deleteLabel(), u"Delete…");
        EXPECT_EQ(defaults.string(SettingsKeys::authEmail), ada);
        // The session outlives the failure, a 401 included; the token is absent only in the case
        // that removed it beforehand.
        EXPECT_EQ(env.tokens.currentAuthToken().has_value(), c.token);
        EXPECT_EQ(outbox->pendingCount(), queued);
        EXPECT_EQ(userQueueRows(), rows);
        // Guards the comparison above: zero rows before and after would pass it without showing
        // that anything was kept.
        EXPECT_GE(rows, 1);
        // The outbox was paused before the deletion, so putting it back as it was means leaving it
        // paused.
        EXPECT_TRUE(outbox->drain().isPaused()); // as it was
        EXPECT_EQ(posts(NotificationCenter::AuthStateChanged), 0);
        EXPECT_EQ(posts(NotificationCenter::SessionExpired), 0);
    }
}

// A sign-out may start while a deletion runs, and the reverse; each ignores only
// a second press of its own button. The outbox stays parked until the last one ends.
TEST_F(AccountPage, ASignOutDuringADeletionRunsAndEndsFirst)
{
    signIn();
    // Held so that the deletion is still running when the sign-out starts, and answered with 500
    // so that it then fails.
    env.backend.script("DELETE", u"/auth/me"_s, {Reply::stall(500)});
    auto page = makeAccount();
    page->deleteAccount();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_TRUE(page->deleteBusy());
    EXPECT_FALSE(page->signingOut());
    EXPECT_EQ(page->deleteLabel(), u"Deleting…");
    EXPECT_EQ(page->signOutLabel(), u"Sign out");

    page->signOut();
    EXPECT_TRUE(page->signingOut());
    // Waits for the sign-out alone; `idle` would also wait for the deletion, which cannot end
    // until the stall is released.
    ASSERT_TRUE(processEventsUntil([&] { return !page->signingOut(); }));
    EXPECT_FALSE(page->signedIn());
    EXPECT_EQ(requestsTo("POST", "/auth/logout"), 1);
    EXPECT_TRUE(page->deleteBusy());
    EXPECT_TRUE(outbox->drain().isPaused()) << "the deletion still runs";

    // Pressed while the first deletion is still held, so the single DELETE counted below shows
    // that this press was ignored.
    page->deleteAccount(); // its own second press
    env.backend.releaseStalls();
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(requestsTo("DELETE", "/auth/me"), 1);
    EXPECT_EQ(page->deleteError(), u"Could not delete the account (HTTP 500).");
    // The outbox was running before the two operations, so it runs again once the last of them has
    // ended.
    EXPECT_FALSE(outbox->drain().isPaused());
}

TEST_F(AccountPage, ADeletionDuringASignOutRunsAndEndsFirst)
{
    signIn();
    // The mirror of the test above: now the logout request is held and the deletion overtakes it.
    env.backend.script("POST", u"/auth/logout"_s, {Reply::stall(200)});
    auto page = makeAccount();
    page->signOut();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_TRUE(page->signingOut());
    EXPECT_EQ(page->signOutLabel(), u"Signing out…");

    page->deleteAccount();
    EXPECT_TRUE(page->deleteBusy());
    ASSERT_TRUE(processEventsUntil([&] { return !page->deleteBusy(); }));
    EXPECT_EQ(page->deleteError(), u"");
    EXPECT_EQ(requestsTo("DELETE", "/auth/me"), 1);
    // The deletion has already cleared the session, while the sign-out still waits for its answer
    // and keeps the outbox parked.
    EXPECT_FALSE(env.tokens.currentAuthToken());
    EXPECT_TRUE(page->signingOut());
    EXPECT_TRUE(outbox->drain().isPaused()) << "the sign-out still runs";

    page->signOut(); // its own second press
    env.backend.releaseStalls();
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(requestsTo("POST", "/auth/logout"), 1);
    EXPECT_FALSE(page->signedIn());
    EXPECT_EQ(page->signOutLabel(), u"Sign out");
    EXPECT_FALSE(outbox->drain().isPaused());
}

// A change in flight when the session is ended on purpose is answered 401 once
// the backend has ended the session: that is no second, concurrent expiry.
TEST_F(AccountPage, TheOutboxIsParkedWhileTheSessionIsEnded)
{
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "deletion" : "sign-out");
        signIn();
        outbox->rebindToCurrentUser();
        // The queued change is held with a 401 as its answer, so the refusal arrives while the
        // session is being ended.
        env.backend.script("POST", u"/tags"_s, {Reply::stall(401)});
        env.backend.script(deleting ? "DELETE" : "POST", deleting ? u"/auth/me"_s : u"/auth/logout"_s,
                           {Reply::stall(200)});
        outbox->enqueue(u"POST"_s, u"/tags"_s, PushBodies::tag(u"P1"_s, u"Work"_s), u"P1"_s);
        // Stalls are counted over the whole test. The sign-out round uses two, the change and the
        // logout, so the deletion round waits for the third and then the fourth.
        ASSERT_TRUE(env.backend.waitForStalls(deleting ? 3 : 1));
        env.posted.clear();
        auto page = makeAccount();
        deleting ? page->deleteAccount() : page->signOut();
        // A sign-out first gives the queue time to empty, and the held change keeps it from doing
        // so. Up to 40 steps of 150 ms move the clock by 6 s, past the 5 s it waits. A deletion
        // does not wait this way, so the loop is skipped.
        for (int i = 0; !deleting && i < 40 && !outbox->drain().isPaused(); ++i) {
            env.clock.advance(150ms); // the change never goes out: 5 s of looks at the queue
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(processEventsUntil([&] { return outbox->drain().isPaused(); }));
        // Both requests must be held before the release: the change, and the one that ends the
        // session.
        ASSERT_TRUE(env.backend.waitForStalls(deleting ? 4 : 2));
        env.backend.releaseStalls();
        ASSERT_TRUE(idle(*page));
        EXPECT_FALSE(page->signedIn());
        EXPECT_FALSE(outbox->drain().isPaused());
        // The 401 for the parked change must not be announced as an expiry; the one
        // AuthStateChanged below comes from the intended end of the session.
        EXPECT_EQ(posts(NotificationCenter::SessionExpired), 0);
        EXPECT_EQ(posts(NotificationCenter::AuthStateChanged), 1);
        // sign-out keeps the user's queue for their next sign-in; a deletion drops it
        EXPECT_EQ(userQueueRows(), deleting ? 0 : 1);
    }
}

// The counterpart of the failure table: with no reply scripted, the backend carries out the
// deletion, and the same queue and token that a failure keeps are gone.
TEST_F(AccountPage, ASuccessfulDeletionDropsTheQueueAndClearsTheSession)
{
    signInWithQueuedChange();
    auto page = makeAccount();
    page->deleteAccount();
    ASSERT_TRUE(idle(*page));
    EXPECT_EQ(page->deleteError(), u"");
    EXPECT_FALSE(page->signedIn());
    EXPECT_EQ(userQueueRows(), 0);
    EXPECT_EQ(outbox->pendingCount(), 0);
    EXPECT_FALSE(env.tokens.currentAuthToken());
    EXPECT_TRUE(outbox->drain().isPaused()); // as it was before
}

TEST_F(AccountPage, TheSessionClearIsIdempotent)
{
    signIn();
    auth->clearSession();
    store->lifecycle().startTask(u"Written signed out"_s);
    // The second call must neither announce the change again nor remove the task written since the
    // first one. One notification and one task are therefore expected.
    auth->clearSession(); // the other end of the same session
    EXPECT_EQ(env.posted.count(u"pendroAuthStateChanged"_s), 1);
    ASSERT_EQ(store->tasks().size(), 1);
}

TEST_F(AccountPage, SignedInAsIsClearedWhenTheSessionEndsElsewhere)
{
    // Signs in through the real page with a code from the backend, since this test is about what
    // that page remembers. Each step waits until the page is no longer busy, because the code
    // exists only after it has been sent.
    auto signInPage = makePage();
    signInPage->codeSignIn()->setEmail(ada);
    signInPage->codeSignIn()->sendCode();
    ASSERT_TRUE(processEventsUntil([&] { return !signInPage->busy(); }));
    signInPage->codeSignIn()->setCode(env.backend.lastCode(ada));
    signInPage->codeSignIn()->verify();
    ASSERT_TRUE(processEventsUntil([&] { return signInPage->signedIn() && !signInPage->busy(); }));
    auto page = makeAccount();
    ASSERT_TRUE(page->signedIn());
    page->signOut();
    ASSERT_TRUE(idle(*page));
    // Nothing is called on the sign-in page after the sign-out, so it has to notice the end of the
    // session by itself.
    EXPECT_FALSE(signInPage->signedIn());
    EXPECT_EQ(signInPage->knownEmail(), u"");
}

TEST_F(AccountPage, SyncStatusAndTheSignOutQuestionFollowTheOutbox)
{
    signIn();
    outbox->rebindToCurrentUser();
    // Keeps both changes in the queue, so the counts in the texts are exact. With an empty queue
    // the status is "Synced" even while paused.
    outbox->drain().setPaused(true);
    auto page = makeAccount();
    EXPECT_EQ(page->syncStatusText(), u"Synced");
    EXPECT_EQ(page->signOutAlertMessage(), u"You'll need to sign in again to sync.");
    outbox->enqueue(u"POST"_s, u"/tags"_s, PushBodies::tag(u"P1"_s, u"Work"_s), u"P1"_s);
    EXPECT_EQ(page->signOutAlertMessage(),
              u"We'll try to send 1 unsynced change first; anything that can't be sent waits for your next sign-in "
              u"on this computer. You'll need to sign in again to sync.");
    // A second tag with its own id makes a second entry. The texts then move from "1 unsynced
    // change" to the plural form.
    outbox->enqueue(u"POST"_s, u"/tags"_s, PushBodies::tag(u"P2"_s, u"Work"_s), u"P2"_s);
    EXPECT_EQ(page->syncStatusText(), u"2 waiting");
    EXPECT_TRUE(page->signOutAlertMessage().startsWith(u"We'll try to send 2 unsynced changes first"));
}

TEST_F(AccountPage, ChoosingARoleStoresItAndUploadsWithASession)
{
    auto page = makeAccount();
    page->setRole(u"designer"_s);
    EXPECT_EQ(page->roleLabel(), u"Designer");
    EXPECT_EQ(defaults.string(SettingsKeys::profileRole), u"designer"_s);
    EXPECT_EQ(defaults.boolean(SettingsKeys::profilePendingSync), true);
    // Without a session the role is stored and marked as pending, but nothing is sent.
    EXPECT_EQ(env.backend.requestCount(), 0);
    signIn();
    // The same role again: choosing it with a session uploads it although the value has not
    // changed.
    page->setRole(u"designer"_s);
    ASSERT_TRUE(env.backend.waitForRequests(1));
    EXPECT_EQ(requestsTo("POST", "/profile"), 1);
    // An unknown role is not shown as raw text; the label falls back to "Not set".
    page->setRole(u"not-a-role"_s);
    EXPECT_EQ(page->roleLabel(), u"Not set");
}
