/*
 * Checks which root RootModel shows as onboarding, the stored token and the backend setting vary,
 * and what it starts along the way. The fixture hands the root and its content one token store,
 * one notification centre and one recorder, so a test puts state in place, posts a notification or
 * calls the model, then reads the root and the recorded lists. Stored state is changed before the
 * notification that announces it. The last test leaves the root out and drives a ContentViewModel
 * alone.
 */
#include "ui/shell/RootModel.h"
#include "RecordingShellServices.h"
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "support/FakeSecretStore.h"
#include "ui/shell/ContentViewModel.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Root = RootModel::Root;

// The window's root over a real defaults file and the in-memory secret store,
// counting what it starts and records.
class RootFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with
        // defaults left null.
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(u"defaults.sqlite"_s));
    }

    // Writes beneath the TokenStore, which learns of the token only when load() reads the secret
    // store.
    void storeToken(const QByteArray& token) { secrets.putItem(service, TokenStore::tokenAccount, token); }

    // Builds a new root over the fixture's current state. The previous root is destroyed only
    // after the new one is assigned, so references from an earlier call dangle from then on.
    RootModel& makeRoot(bool loadSession = true, bool hasBackend = true)
    {
        RootModel::Dependencies deps;
        deps.hasBackend = hasBackend;
        deps.defaults = defaults.get();
        deps.tokens = &tokens;
        deps.notifications = &notifications;
        deps.content.tokens = &tokens;
        deps.content.notifications = &notifications;
        // With the session loaded first, the root can choose between content and gate in its
        // constructor. Without it, and with onboarding done and a backend present, the root stays
        // at Starting until sessionLoaded().
        if (loadSession)
            QCoro::waitFor(tokens.load());
        root = std::make_unique<RootModel>(deps, services);
        return *root;
    }

    // Declaration order matters: tokens keeps using secrets and service, the three references bind
    // into services, and root holds raw pointers to the members above it. Being last, root is
    // destroyed first.
    QTemporaryDir dir;
    std::unique_ptr<SqliteUserDefaults> defaults;
    const QString service = u"pendro-tests"_s;
    FakeSecretStore secrets;
    TokenStore tokens{secrets, service};
    NotificationCenter notifications;
    RecordingShellServices services;
    QStringList& calls = services.calls;
    QStringList& events = services.events;
    int& launchPulls = services.launchPulls;
    std::unique_ptr<RootModel> root;
};

TEST_F(RootFixture, RootByOnboardingAndToken)
{
    // An absent optional means the key or item is not stored at all, which is tested apart from a
    // stored false or an empty token. The second case shows that unfinished onboarding wins over a
    // valid token.
    const struct
    {
        const char* name;
        std::optional<bool> onboarded;
        std::optional<QByteArray> token;
        Root root;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, Root::Onboarding},
        {"onboarding not done, token", false, QByteArray("t0k"), Root::Onboarding},
        {"done, token", true, QByteArray("t0k"), Root::Content},
        {"done, no token", true, std::nullopt, Root::SignInGate},
        {"done, empty token", true, QByteArray(""), Root::SignInGate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->remove(SettingsKeys::onboardingCompleted);
        if (c.onboarded)
            defaults->setBool(SettingsKeys::onboardingCompleted, *c.onboarded);
        // Overwrites whatever the previous case left, then removes the item if this case has no
        // token. For "done, no token" that means an empty item is put and then deleted, while
        // "done, empty token" keeps it.
        secrets.putItem(service, TokenStore::tokenAccount, c.token.value_or(QByteArray()));
        if (!c.token)
            QCoro::waitFor(secrets.remove(service, TokenStore::tokenAccount));
        // The recorder outlives the roots, so entries from the previous case would otherwise
        // satisfy or break the checks below.
        calls.clear();
        events.clear();
        RootModel& r = makeRoot();
        EXPECT_EQ(r.root(), c.root);
        EXPECT_EQ(r.content() != nullptr, c.root == Root::Content);
        // the profile goes up only with a token of at least one character
        EXPECT_EQ(calls.contains(u"profile t0k"_s), c.root == Root::Content);
        // The list is matched by whole entries, so this catches an upload with an empty token, not
        // the prefix of "profile t0k".
        EXPECT_FALSE(calls.contains(u"profile "_s));
    }
}

TEST_F(RootFixture, ContentWaitsForTheSessionWithoutBlocking)
{
    defaults->setBool(SettingsKeys::onboardingCompleted, true);
    storeToken("t0k");
    RootModel& r = makeRoot(false);
    // The constructor must return with the session still unread; a blocking load there would
    // already show Content.
    EXPECT_EQ(r.root(), Root::Starting);
    QCoro::waitFor(tokens.load());
    r.sessionLoaded();
    EXPECT_EQ(r.root(), Root::Content);
    // The window never appears in this test, so the opening events and the launch pull come with
    // the content, not with appear().
    EXPECT_EQ(events, (QStringList{u"app_open"_s, u"screen_view home"_s}));
    EXPECT_EQ(launchPulls, 1);
}

TEST_F(RootFixture, LaunchWithSessionBootstrapsOnceAndRecordsOneAppOpen)
{
    defaults->setBool(SettingsKeys::onboardingCompleted, true);
    storeToken("t0k");
    RootModel& r = makeRoot();
    r.appear();
    r.appear();
    EXPECT_EQ(r.root(), Root::Content);
    // Comparing the whole list fixes the order too, and shows that the second appear() adds
    // nothing.
    EXPECT_EQ(calls, (QStringList{u"profile t0k"_s, u"tray"_s, u"voice"_s, u"updater"_s}));
    EXPECT_EQ(events.count(u"app_open"_s), 1);
    EXPECT_EQ(launchPulls, 1);

    // Completed again while done: the token is read again, nothing starts again.
    notifications.post(QString::fromLatin1(NotificationCenter::OnboardingCompleted));
    EXPECT_EQ(r.bootstrapCount(), 1);
    EXPECT_EQ(events.count(u"app_open"_s), 1);
}

TEST_F(RootFixture, ResetAndCompleteAgainSetsUpVoiceButNotTrayOrUpdater)
{
    defaults->setBool(SettingsKeys::onboardingCompleted, true);
    storeToken("t0k");
    RootModel& r = makeRoot();
    r.appear();
    // Drops the first bootstrap's entries, so the exact list at the end would reveal a second
    // "tray" or "updater". The bootstrap count is not reset and goes from 1 to 2.
    calls.clear();
    notifications.post(QString::fromLatin1(NotificationCenter::OnboardingReset));
    EXPECT_EQ(r.root(), Root::Onboarding);
    EXPECT_EQ(r.content(), nullptr);
    notifications.post(QString::fromLatin1(NotificationCenter::OnboardingCompleted));
    EXPECT_EQ(r.root(), Root::Content);
    EXPECT_EQ(r.bootstrapCount(), 2);
    EXPECT_EQ(calls, (QStringList{u"voice down"_s, u"profile t0k"_s, u"voice"_s}));
}

TEST_F(RootFixture, OnboardingCompletedBeforeAppearingWaitsForTheWindow)
{
    RootModel& r = makeRoot();
    notifications.post(QString::fromLatin1(NotificationCenter::OnboardingCompleted));
    // The root moves on as soon as the notification arrives, but the bootstrap is held back until
    // appear(), and then runs even though only the gate is showing.
    EXPECT_EQ(r.root(), Root::SignInGate);
    EXPECT_EQ(r.bootstrapCount(), 0);
    r.appear();
    EXPECT_EQ(r.bootstrapCount(), 1);
}

TEST_F(RootFixture, SignInFromTheGateAndSessionExpiry)
{
    defaults->setBool(SettingsKeys::onboardingCompleted, true);
    RootModel& r = makeRoot();
    r.appear();
    EXPECT_EQ(r.root(), Root::SignInGate);
    EXPECT_EQ(launchPulls, 0);

    // The save is awaited before the post, so the token is there when the root looks again.
    QCoro::waitFor(tokens.keychainSave(TokenStore::tokenAccount, u"fresh"_s));
    notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    ASSERT_EQ(r.root(), Root::Content);
    EXPECT_EQ(launchPulls, 1);
    EXPECT_TRUE(calls.contains(u"profile fresh"_s));

    // Expiry: the page becomes sign-in at once, then the gate replaces the content.
    QPointer<ContentViewModel> content = r.content();
    // Leaves Home first, so the later move to SignIn, and the return to Home in the new content,
    // are visible changes.
    content->select(SidebarSection::Reports);
    notifications.post(QString::fromLatin1(NotificationCenter::SessionExpired));
    EXPECT_EQ(content->selectedSection(), SidebarSection::SignIn);
    EXPECT_FALSE(content->selectionAnimated());
    // The gate is expected right after the post, with no wait in between, so the deletion has to
    // show in the token store at once.
    tokens.keychainDelete(TokenStore::tokenAccount);
    notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    EXPECT_EQ(r.root(), Root::SignInGate);
    EXPECT_EQ(r.content(), nullptr);

    // Signing in again makes a new content, which records "app_open" and asks for the pull again.
    QCoro::waitFor(tokens.keychainSave(TokenStore::tokenAccount, u"again"_s));
    notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    EXPECT_EQ(r.root(), Root::Content);
    EXPECT_EQ(r.content()->selectedSection(), SidebarSection::Home);
    EXPECT_EQ(events.count(u"app_open"_s), 2);
    EXPECT_EQ(launchPulls, 2);
}

// A build without a backend has nothing to sign in to: onboarding leads to the
// main content, no session is waited for, and no change of it brings a gate.
TEST_F(RootFixture, WithoutABackendOnboardingLeadsToTheContentAndNoGateEver)
{
    storeToken("left-over");
    RootModel& r = makeRoot(false, false);
    EXPECT_EQ(r.root(), Root::Onboarding);
    r.appear();
    notifications.post(QString::fromLatin1(NotificationCenter::OnboardingCompleted));
    ASSERT_EQ(r.root(), Root::Content) << "secure storage is not even read yet";
    EXPECT_EQ(r.bootstrapCount(), 1);
    EXPECT_EQ(calls, (QStringList{u"tray"_s, u"voice"_s, u"updater"_s})) << "no profile goes up";
    EXPECT_EQ(events.count(u"app_open"_s), 1);

    // A QPointer turns null when its object is deleted, so the comparison below fails if the
    // content was replaced, even by one at the same address.
    QPointer<ContentViewModel> content = r.content();
    tokens.keychainDelete(TokenStore::tokenAccount);
    notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    r.sessionLoaded();
    EXPECT_EQ(r.root(), Root::Content);
    EXPECT_EQ(r.content(), content.data());

    // The next start, onboarding done: the content at once.
    root.reset();
    defaults->setBool(SettingsKeys::onboardingCompleted, true);
    EXPECT_EQ(makeRoot(false, false).root(), Root::Content);
}

TEST_F(RootFixture, ScreenViewForEachPageShownAndNavigationRequestsValidated)
{
    defaults->setBool(SettingsKeys::onboardingCompleted, true);
    storeToken("t0k");
    RootModel& r = makeRoot();
    ContentViewModel& content = *r.content();
    // Removes "app_open" and the first "screen_view home", leaving only the events of the
    // selections below.
    events.clear();

    content.select(SidebarSection::Projects);
    content.select(SidebarSection::Projects); // no change, no event
    content.selectSectionByName(u"account"_s);
    content.selectSectionByName(u"Account"_s); // not a section
    notifications.post(QString::fromLatin1(NotificationCenter::NavigateTo),
                       QVariant::fromValue(SidebarSection::Settings));
    EXPECT_EQ(content.selectedSection(), SidebarSection::Settings);
    EXPECT_TRUE(content.selectionAnimated());

    // Only a section value is a request; its name, a number, a value cast from a
    // number that names no section, or nothing changes nothing.
    const struct
    {
        const char* name;
        QVariant object;
    } ignored[] = {
        {"its name", QVariant(u"dictionary"_s)},
        {"a number", QVariant(2)},
        {"a value past the last", QVariant::fromValue(SidebarSection(7))},
        {"a negative value", QVariant::fromValue(SidebarSection(-1))},
        {"nothing", QVariant()},
    };
    // Tries both routes, the direct call and the notification. The ten refused requests must also
    // leave no event, which the final list confirms by going straight from settings to dictionary.
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(content.navigateTo(c.object));
        notifications.post(QString::fromLatin1(NotificationCenter::NavigateTo), c.object);
        EXPECT_EQ(content.selectedSection(), SidebarSection::Settings);
    }
    EXPECT_TRUE(content.navigateTo(QVariant::fromValue(SidebarSection::Dictionary)));
    EXPECT_EQ(content.selectedSection(), SidebarSection::Dictionary);
    EXPECT_EQ(events, (QStringList{u"screen_view projects"_s, u"screen_view account"_s, u"screen_view settings"_s,
                                   u"screen_view dictionary"_s}));
}

TEST_F(RootFixture, NoTokenAtTheFirstAppearanceMeansNoLaunchPullLater)
{
    // The load finishes with nothing stored, so the first appear() meets a known lack of a token
    // rather than an unread one. A token saved afterwards must not bring the launch pull back on
    // the second appear().
    ContentViewModel::Dependencies deps;
    deps.tokens = &tokens;
    QCoro::waitFor(tokens.load());
    ContentViewModel content(deps, services);
    content.appear();
    QCoro::waitFor(tokens.keychainSave(TokenStore::tokenAccount, u"late"_s));
    content.disappear();
    content.appear();
    EXPECT_EQ(launchPulls, 0);
}

} // namespace
