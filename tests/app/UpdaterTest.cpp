/*
 * Runs the updater against a release feed served by the fake backend, then tests the feed's
 * parsing and version comparison on their own. The fixture makes updaters that share one network
 * manager, one recording URL opener and one list of logged events. A test first sets what the feed
 * answers, runs a check until a result is pending, and then reads the outcome, the texts and what
 * was opened. Events and opened pages gather over all updaters of a test, so the cases that count
 * events clear them before the check, while opened pages are left to be counted at the end.
 */
#include "ui/shell/Updater.h"
#include "support/EventLoop.h"
#include "support/FakeBackend.h"
#include "support/FakeUrlOpener.h"
#include "ui/shell/UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The update check against the fake backend's release feed over TLS.
class UpdaterTest : public ::testing::Test
{
protected:
    // Each call gives a fresh updater that takes itself for version 1.2.0, the number the expected
    // outcomes are measured against. It holds pointers into the fixture and a callback capturing
    // it, so it must not outlive the test body.
    std::unique_ptr<Updater> makeUpdater(const QString& feedUrl)
    {
        Updater::Dependencies deps;
        deps.network = &network;
        deps.feedUrl = feedUrl;
        deps.tls = backend.clientTls();
        deps.currentVersion = u"1.2.0"_s;
        deps.urls = &urls;
        deps.logEvent = [this](const QString& event) { events.append(event); };
        return std::make_unique<Updater>(deps);
    }

    QString feedUrl() const { return backend.baseUrl() + u"/releases/latest.json"_s; }

    // Runs one user check to its outcome.
    Updater::Outcome check(Updater& updater)
    {
        updater.checkForUpdates();
        // The wait runs the event loop, which the network reply needs, for up to 20 seconds. On a
        // timeout the expectation fails but the outcome is still returned, so the caller's own
        // comparison is reported as well.
        EXPECT_TRUE(QTest::qWaitFor([&updater] { return updater.resultPending(); }, 20000));
        return updater.outcome();
    }

    FakeBackend backend;
    QNetworkAccessManager network;
    FakeUrlOpener urls;
    QStringList events;
};

} // namespace

TEST_F(UpdaterTest, MadeUnstartedAndStartedOnce)
{
    const auto updater = makeUpdater(feedUrl());
    EXPECT_FALSE(updater->started());
    EXPECT_TRUE(updater->canCheckForUpdates());
    updater->start();
    updater->start();
    EXPECT_TRUE(updater->started());

    // A check before the bootstrap starts it first.
    const auto early = makeUpdater(feedUrl());
    check(*early);
    EXPECT_TRUE(early->started());
    // The one request is the early updater's check: starting the first updater, even twice,
    // fetched nothing.
    EXPECT_TRUE(backend.requests().size() == 1);
}

TEST_F(UpdaterTest, FeedAnswers)
{
    struct Case
    {
        const char* name;
        std::optional<FakeBackend::Reply> reply; // none: the built-in feed
        QString latest;
        Updater::Outcome expected;
    };
    // Against 1.2.0, the version 1.10.0 is newer because 10 exceeds 2, though as text it would
    // sort first; 1.1.9 is older because 1 is below 2. An answer that cannot be used is Failed and
    // not UpToDate, even when its version alone, 9.0, would be newer.
    const Case cases[] = {
        {"newer", std::nullopt, u"1.10.0"_s, Updater::Outcome::Newer},
        {"same", std::nullopt, u"1.2.0"_s, Updater::Outcome::UpToDate},
        {"older", std::nullopt, u"1.1.9"_s, Updater::Outcome::UpToDate},
        {"malformed", FakeBackend::Reply::json(200, QByteArray("{\"latestVersion\": ")), {}, Updater::Outcome::Failed},
        {"not a version",
         FakeBackend::Reply::json(200,
                                  QByteArray(R"({"latestVersion": "2.0-beta", "downloadPage": "https://x.test/"})")),
         {},
         Updater::Outcome::Failed},
        {"page not https",
         FakeBackend::Reply::json(200, QByteArray(R"({"latestVersion": "9.0", "downloadPage": "file:///bin/sh"})")),
         {},
         Updater::Outcome::Failed},
        {"server error", FakeBackend::Reply::error(503, u"busy"_s), {}, Updater::Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            backend.script("GET", u"/releases/latest.json"_s, {*c.reply});
        else
            backend.setLatestRelease(c.latest);
        const auto updater = makeUpdater(feedUrl());
        events.clear();
        EXPECT_EQ(check(*updater), c.expected);
        EXPECT_EQ(events, QStringList{u"update_check"_s});
        EXPECT_TRUE(updater->canCheckForUpdates());
        EXPECT_FALSE(updater->resultTitle().isEmpty());
        // Called for every outcome on purpose: it ends the pending result whatever that is, but
        // opens a page only after Newer, as the count below the loop shows.
        updater->openDownloadPage();
        EXPECT_FALSE(updater->resultPending());
    }
    // Only the newer version's page was offered, and it is the feed's https page.
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.constFirst(), QUrl(backend.baseUrl() + u"/download"_s));
}

TEST_F(UpdaterTest, TellsTheUserInTheirWords)
{
    backend.setLatestRelease(u"2.0.0"_s, u"https://pendro.test/download"_s);
    const auto updater = makeUpdater(feedUrl());
    ASSERT_EQ(check(*updater), Updater::Outcome::Newer);
    EXPECT_TRUE(updater->resultOffersDownload());
    EXPECT_EQ(updater->resultMessage(), u"Pendro 2.0.0 is available; you have 1.2.0."_s);
    // Turning the download down opens nothing. It comes before the second check so that check()
    // waits for a new result and not for this one.
    updater->dismissResult();
    EXPECT_TRUE(urls.opened.isEmpty());

    backend.setLatestRelease(u"1.2.0"_s);
    ASSERT_EQ(check(*updater), Updater::Outcome::UpToDate);
    EXPECT_EQ(updater->resultTitle(), u"You're up to date."_s);
    EXPECT_FALSE(updater->resultOffersDownload());
    EXPECT_EQ(events, (QStringList{u"update_check"_s, u"update_check"_s}));
}

TEST_F(UpdaterTest, NoCheckWithoutAnHttpsFeed)
{
    for (const QString& feed : {QString(), u"http://127.0.0.1:%1/releases/latest.json"_s.arg(backend.port())}) {
        SCOPED_TRACE(feed.toStdString());
        const auto updater = makeUpdater(feed);
        EXPECT_FALSE(updater->canCheckForUpdates());
        events.clear();
        // Asking still ends in a result and still logs its event, so a user who asks gets an
        // answer although the backend receives nothing.
        EXPECT_EQ(check(*updater), Updater::Outcome::Unavailable);
        EXPECT_EQ(events, QStringList{u"update_check"_s});
    }
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(UpdaterTest, NetworkFailureAndOneCheckAtATime)
{
    // Nothing listens there: the connection is refused.
    const auto unreachable = makeUpdater(u"https://127.0.0.1:1/releases/latest.json"_s);
    EXPECT_EQ(check(*unreachable), Updater::Outcome::Failed);
    EXPECT_TRUE(unreachable->canCheckForUpdates());

    // While a check is under way the menu's item is off, and a second ask joins it.
    backend.script("GET", u"/releases/latest.json"_s, {FakeBackend::Reply::stall()});
    const auto updater = makeUpdater(feedUrl());
    QSignalSpy canCheck(updater.get(), &Updater::canCheckForUpdatesChanged);
    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // The first request must have reached the backend before the second ask, or the two would not
    // be shown to overlap.
    ASSERT_TRUE(backend.waitForStalls(1));
    updater->checkForUpdates();
    backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return updater->resultPending(); }));
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(backend.requests("GET", "/releases/latest.json").size(), 1);
    // Once off when the check starts and once on when it ends; the ask that joined adds no signal
    // of its own.
    EXPECT_EQ(canCheck.size(), 2);
}

TEST(UpdateFeed, ReadsOnlyPlainVersionsAndHttpsPages)
{
    const auto feed = UpdateFeed::parse(R"({"latestVersion": "1.4.10", "downloadPage": "https://pendro.test/get"})");
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->latestVersion, QVersionNumber(1, 4, 10));
    EXPECT_EQ(feed->downloadPage, QUrl(u"https://pendro.test/get"_s));
    // In turn: not an object, no members, a page over plain http, a version that is a number and
    // not text, an empty version, a script address. One bad member refuses the whole feed. The
    // last literal needs the x delimiter because its text contains a bracket followed by a quote,
    // which would end a plain raw string.
    for (const char* bad : {"[]", "{}", R"({"latestVersion": "1.4", "downloadPage": "http://pendro.test/"})",
                            R"({"latestVersion": 1.4, "downloadPage": "https://pendro.test/"})",
                            R"({"latestVersion": "", "downloadPage": "https://pendro.test/"})",
                            R"x({"latestVersion": "1.4", "downloadPage": "javascript:alert(1)"})x"})
        EXPECT_FALSE(UpdateFeed::parse(bad)) << bad;
}

TEST(UpdateFeed, ComparesVersionsByTheirNumbers)
{
    const struct
    {
        const char* latest;
        const char* current;
        bool newer;
    } cases[] = {
        {"0.1.0.1", "0.1.0", true},                           // one more component
        {"0.1.0", "0.1.0.1", false}, {"1.4.0", "1.4", false}, // trailing zeros do not count
        {"1.4", "1.4.0", false},     {"1.4.0.0", "1.4", false}, {"1.10.0", "1.9.9", true}, // numbers, not text
        {"2", "1.99.99", true},      {"1.2.0", "1.2.0", false}, {"1.1.9", "1.2.0", false},
        {"1.0.0", "", true}, // this build's version unknown
    };
    for (const auto& c : cases) {
        // QVersionNumber itself tells 1.4.0 from 1.4, so a bare comparison would call one of them
        // newer. The table has that pair both ways round to hold isNewerThan() to treating them as
        // equal.
        const UpdateFeed feed{QVersionNumber::fromString(QLatin1String(c.latest)), QUrl(u"https://pendro.test/"_s)};
        EXPECT_EQ(feed.isNewerThan(QLatin1String(c.current)), c.newer) << c.latest << " against " << c.current;
    }
}

// What the settings page says about updates follows the build: with a feed the
// check runs on request, without one the system's packages bring updates.
TEST_F(UpdaterTest, SaysWhatThisBuildDoesAndWhyItCannotCheck)
{
    const auto withFeed = makeUpdater(feedUrl());
    EXPECT_EQ(
        withFeed->aboutText(),
        u"Pendro checks for updates when you ask, and opens the download page of a newer version in your browser."_s);
    EXPECT_EQ(withFeed->cannotCheckReason(), QString());
    // The reason changes together with the flag, so its one signal is watched for both: first when
    // the text becomes the checking one, then when it is empty again.
    QSignalSpy reasons(withFeed.get(), &Updater::canCheckForUpdatesChanged);
    withFeed->checkForUpdates();
    EXPECT_FALSE(withFeed->canCheckForUpdates());
    EXPECT_EQ(withFeed->cannotCheckReason(), u"Checking for updates…"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return withFeed->resultPending(); }, 20000));
    EXPECT_EQ(withFeed->cannotCheckReason(), QString());
    EXPECT_EQ(reasons.count(), 2);

    // An empty feed address is what makes a build one without update checks; the reason is then
    // there from the start, not just during a check.
    const auto withoutFeed = makeUpdater(QString());
    EXPECT_EQ(withoutFeed->aboutText(),
              u"This build does not check for updates: they come with your system's packages."_s);
    EXPECT_FALSE(withoutFeed->canCheckForUpdates());
    EXPECT_EQ(withoutFeed->cannotCheckReason(), u"Updates come with your system's packages."_s);
}
