/*
 * Follows the analytics recorder from logging to upload: what an entry holds, how the buffer is
 * capped, stored and read back, when batches leave and what an answer removes. A recorder built
 * from a path alone sends nothing, while the fixture's make() adds the defaults and the fake
 * backend. Both can use the same file, so one can leave a backlog for the other. Scripted and
 * stalled answers fix the moment an upload ends, and settled() comes before checks of what an
 * answer removed, because entries stay buffered while their upload is in flight.
 */
#include "telemetry/Analytics.h"

#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "support/BackendTestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <future>

using Reply = FakeBackend::Reply;

namespace {

FakeBackend::Options plainHttp()
{
    FakeBackend::Options options;
    options.plainHttp = true;
    return options;
}

// A recorder wired to the fake backend as the app wires it to the real one.
struct AnalyticsFixture : ::testing::Test
{
    explicit AnalyticsFixture(FakeBackend::Options options = {}) : env(std::move(options)) {}

    // Each call gives a new recorder on the same buffer file and defaults, as a restart would. It
    // is handed pointers to fixture members, so it has to be gone before the fixture is.
    std::unique_ptr<Analytics> make()
    {
        return std::make_unique<Analytics>(Analytics::Dependencies{path(), &defaults, &env.ctx});
    }
    QString path() const { return dir.filePath(Analytics::bufferFileName); }
    QList<FakeBackend::Request> uploads() const { return env.backend.requests("POST", "/analytics/ingest"); }
    static QStringList eventsOf(const FakeBackend::Request& request)
    {
        QStringList names;
        for (const QJsonValue& e : request.json().value(QStringLiteral("events")).toArray())
            names.append(e.toObject().value(QStringLiteral("event")).toString());
        return names;
    }
    // Waits until every answer has come back to the recorder.
    static bool settled(const Analytics& analytics)
    {
        return processEventsUntil([&] { return analytics.inFlightCount() == 0; });
    }
    // Names run on from `first`: a count of 15 from 10 logs e10 to e24.
    static void logNumbered(Analytics& analytics, int count, int first = 0)
    {
        for (int i = first; i < first + count; ++i)
            analytics.log(QStringLiteral("e%1").arg(i));
    }

    BackendTestEnv env;
    QTemporaryDir dir;
    // Opens its file inside dir, so it has to be declared after dir: members are built in this
    // order and destroyed in reverse.
    SqliteUserDefaults defaults{dir.filePath(QStringLiteral("defaults.sqlite"))};
};

// A fixture of its own, because the backend is built before a test's body runs and its options
// cannot be chosen there.
struct HttpAnalytics : AnalyticsFixture
{
    HttpAnalytics() : AnalyticsFixture(plainHttp()) {}
};

} // namespace

TEST(AnalyticsEntry, NamesAndPropertiesAsRecorded)
{
    QTemporaryDir dir;
    Analytics analytics(dir.filePath(Analytics::bufferFileName));
    // 63 letters and one more make exactly 64 characters, the longest name kept whole. With a z
    // appended it has to come back cut to the same 64.
    const QString long64 = QString(63, u'a') + QStringLiteral("\u00e9");
    // The limit counts visible characters, not UTF-16 units. Here 63 letters and the accented e
    // make 64 characters in 65 units, all kept, and only the x is cut. A cut at 64 units would
    // strip the accent.
    const QString combining = QString(63, u'b') + QStringLiteral("e\u0301x"); // the mark stays with its letter
    analytics.log(long64);
    analytics.log(long64 + u'z');
    analytics.log(combining);
    analytics.log(QStringLiteral("screen_view"), {{QStringLiteral("page"), QStringLiteral("home")}});
    analytics.log(QStringLiteral("app_open"), {});

    // The recorder works on a thread of its own, yet buffered() answers with everything logged
    // before the call. The checks here and in the other tests rely on that.
    const QList<Analytics::Entry> entries = analytics.buffered();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].event, long64);
    EXPECT_EQ(entries[1].event, long64);
    EXPECT_EQ(entries[2].event, QString(63, u'b') + QStringLiteral("e\u0301"));
    EXPECT_EQ(entries[3].propsJSON, QStringLiteral(R"({"page":"home"})"));
    // Properties are kept as JSON text in the entry but uploaded as a nested object under "props".
    EXPECT_EQ(
        entries[3].uploadForm().value(QStringLiteral("props")).toObject().value(QStringLiteral("page")).toString(),
        u"home");
    // Empty properties count as none: no text is kept, and the upload leaves the key out instead
    // of sending an empty object.
    EXPECT_EQ(entries[4].propsJSON, QString());
    EXPECT_FALSE(entries[4].uploadForm().contains(QStringLiteral("props")));
    EXPECT_FALSE(entries[4].uploadForm().contains(QStringLiteral("propsJSON")));
    for (const Analytics::Entry& e : entries) {
        EXPECT_EQ(e.platform, u"macos");
        EXPECT_EQ(e.anonId, analytics.anonId());
        EXPECT_EQ(e.sessionId, analytics.sessionId());
        EXPECT_EQ(e.id, e.id.toUpper());
        // Ten characters of date, the T, eight of time and the Z make 20, so there are no
        // fractions of a second.
        EXPECT_EQ(e.ts.size(), 20) << e.ts.toStdString(); // 2025-03-04T09:15:02Z
        EXPECT_TRUE(e.ts.endsWith(u'Z'));
    }
    // The file holds the same entries, whole.
    QFile file(dir.filePath(Analytics::bufferFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(stored.size(), 5);
    // Reading an entry back from the file has to give an equal one, or a restart would alter what
    // is sent later.
    EXPECT_EQ(Analytics::Entry::fromJson(stored[3].toObject()), entries[3]);
}

TEST(AnalyticsBuffer, KeepsTheNewestThousandAndSurvivesARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Analytics::bufferFileName);
    {
        Analytics analytics(path); // no backend: nothing is sent
        // One event more than the buffer holds: e0 is pushed out, which leaves e1 as the oldest
        // and the event numbered bufferCap as the newest.
        for (int i = 0; i < Analytics::bufferCap + 1; ++i)
            analytics.log(QStringLiteral("e%1").arg(i));
        EXPECT_EQ(analytics.bufferedCount(), Analytics::bufferCap);
    }
    Analytics again(path);
    const auto entries = again.buffered();
    ASSERT_EQ(entries.size(), Analytics::bufferCap);
    EXPECT_EQ(entries.first().event, u"e1");
    EXPECT_EQ(entries.last().event, QStringLiteral("e%1").arg(Analytics::bufferCap));
    // Entries keep the session they were logged in, while the new recorder has a session of its
    // own.
    EXPECT_NE(entries.first().sessionId, again.sessionId());
}

TEST(AnalyticsBuffer, LoggingFromManyThreadsKeepsEveryEvent)
{
    QTemporaryDir dir;
    Analytics analytics(dir.filePath(Analytics::bufferFileName));
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value, since it moves on while the thread runs. The
        // recorder is captured by reference and outlives the threads, which are waited for below.
        threads.append(QThread::create([&analytics, t] {
            for (int i = 0; i < 50; ++i)
                analytics.log(QStringLiteral("t%1").arg(t), {{QStringLiteral("i"), i}});
        }));
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    const auto entries = analytics.buffered();
    // Four threads with 50 events each stay below the buffer's cap, so a lower number would mean a
    // lost event.
    ASSERT_EQ(entries.size(), 200);
    // Each thread's events stay in the order it logged them.
    QHash<QString, int> next;
    for (const auto& e : entries) {
        const int i = QJsonDocument::fromJson(e.propsJSON.toUtf8()).object().value(QStringLiteral("i")).toInt();
        // A name not yet in the hash starts at 0, so each thread's numbers have to run from 0 to
        // 49 without a gap, however the threads interleave.
        EXPECT_EQ(i, next[e.event]++);
    }
}

TEST_F(AnalyticsFixture, TheAnonymousIdIsKeptAndAnEmptyOneReplaced)
{
    defaults.setString(SettingsKeys::analyticsAnonId, QString());
    // The temporary recorder is gone at the end of this statement, so the id can reach the next
    // one only through the defaults.
    const QString made = make()->anonId();
    EXPECT_FALSE(made.isEmpty());
    EXPECT_EQ(defaults.string(SettingsKeys::analyticsAnonId), made);
    auto again = make();
    EXPECT_EQ(again->anonId(), made);
    // A reset clears the events but not the id, which the next recorder still finds.
    again->reset();
    EXPECT_EQ(again->bufferedCount(), 0);
    EXPECT_EQ(make()->anonId(), made);
}

TEST_F(AnalyticsFixture, TheTenthEventStartsAnUploadAndABacklogDrainsTwentyAtATime)
{
    auto analytics = make();
    logNumbered(*analytics, 9);
    EXPECT_EQ(analytics->bufferedCount(), 9);
    EXPECT_EQ(uploads().size(), 0);

    // The tenth is held, so the next fifteen find it in flight.
    env.backend.script("POST", "/analytics/ingest", {Reply::stall()});
    logNumbered(*analytics, 1, 9);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    EXPECT_EQ(eventsOf(uploads().first()).size(), 10);
    logNumbered(*analytics, 15, 10); // each of these starts a batch of the ones not in flight
    // The held upload and one for each of the fifteen later events make 16. The first ten still
    // count as buffered, so each new event finds the threshold passed, but being in flight they
    // are not sent again.
    ASSERT_TRUE(env.backend.waitForRequests(16));
    env.backend.releaseStalls();
    ASSERT_TRUE(settled(*analytics));
    EXPECT_EQ(analytics->bufferedCount(), 0);
    for (const auto& request : uploads())
        EXPECT_LE(eventsOf(request).size(), Analytics::batchSize);
}

TEST_F(AnalyticsFixture, AFlushSendsTwentyThenTheRestAtOnce)
{
    {
        Analytics offline(path()); // buffered while nothing could be sent
        logNumbered(offline, 25);
    }
    auto analytics = make();
    // One flush is enough for the whole backlog: 25 entries leave as 20 and then 5, with no second
    // call.
    analytics->flush();
    ASSERT_TRUE(env.backend.waitForRequests(2));
    ASSERT_TRUE(settled(*analytics));
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(eventsOf(sent[0]), (QStringList{"e0",  "e1",  "e2",  "e3",  "e4",  "e5",  "e6",  "e7",  "e8",  "e9",
                                              "e10", "e11", "e12", "e13", "e14", "e15", "e16", "e17", "e18", "e19"}));
    EXPECT_EQ(eventsOf(sent[1]), (QStringList{"e20", "e21", "e22", "e23", "e24"}));
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_FALSE(sent[0].hasHeader("authorization")); // signed out: sent all the same
    EXPECT_EQ(analytics->bufferedCount(), 0);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Once everything is delivered the file holds an empty array; it is not deleted, as it is by a
    // reset.
    EXPECT_EQ(file.readAll(), "[]");
}

TEST_F(AnalyticsFixture, AResetClearsWhatCameBeforeItAndAnAnswerAfterItRemovesNothing)
{
    auto analytics = make();
    // The answer's success sends what is pending: that upload fails, so it stays.
    env.backend.script("POST", "/analytics/ingest", {Reply::stall(), Reply::error(500, "busy")});
    analytics->log(QStringLiteral("before"));
    analytics->flush();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    // The upload of "before" is still unanswered. If its late success simply took one entry off
    // the front of the buffer, it would remove "after", so the removal has to go by what was sent.
    analytics->reset();
    analytics->log(QStringLiteral("after"));
    env.backend.releaseStalls();
    ASSERT_TRUE(env.backend.waitForRequests(2));
    ASSERT_TRUE(settled(*analytics));
    const auto entries = analytics->buffered();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().event, u"after");
}

// An upload that is never answered is cut off when the recorder stops; its
// entries stay on disk with every other.
TEST_F(AnalyticsFixture, QuittingWritesEveryLoggedEventToDisk)
{
    auto analytics = make();
    env.backend.script("POST", "/analytics/ingest", {Reply::stall()});
    logNumbered(*analytics, 3);
    analytics->flush();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    // Five entries are below the ten that start an upload, so these two are only buffered, behind
    // the three in flight.
    logNumbered(*analytics, 2, 3);
    // The result is true although the upload was never answered, so it does not say that the
    // events were delivered.
    EXPECT_TRUE(analytics->stop(std::chrono::milliseconds(100)));
    analytics.reset();
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).array().size(), 5);
}

// The upload started when the app quits is not cut off by the recorder's
// teardown: a backend that takes a moment to answer still gets the batch, and
// the buffer empties.
TEST_F(AnalyticsFixture, TheUploadStartedAtQuitMayFinish)
{
    // a backend that answers only once the recorder is being torn down
    std::promise<void> quitting;
    env.backend.addResponder(
        "POST", "/analytics/ingest",
        [quit = quitting.get_future().share()](const FakeBackend::Request&) -> std::optional<Reply> {
            quit.wait_for(std::chrono::seconds(20)); // a guard against a hang only
            return Reply::json(200);
        });
    auto analytics = make();
    logNumbered(*analytics, 3);
    analytics->flush(); // as the app does when it quits
    // The request has to be waiting at the backend before the promise is set, so that the answer
    // falls into the recorder's shutdown.
    ASSERT_TRUE(env.backend.waitForRequests(1));
    quitting.set_value();
    EXPECT_TRUE(analytics->stop());
    analytics.reset();
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(eventsOf(uploads().first()), (QStringList{"e0", "e1", "e2"}));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[]");
}

TEST_F(HttpAnalytics, AnInsecureBaseUrlGetsTheEventsButNeverTheToken)
{
    // Signed in, so there is a token that could be sent; otherwise the missing header would prove
    // nothing.
    env.signIn();
    auto analytics = make();
    analytics->log(QStringLiteral("app_open"));
    analytics->flush();
    ASSERT_TRUE(env.backend.waitForRequests(1));
    ASSERT_TRUE(settled(*analytics));
    EXPECT_FALSE(uploads().first().hasHeader("authorization"));
    EXPECT_EQ(analytics->bufferedCount(), 0);
}

// Earlier builds kept the anonymous id under "pendro.analytics.anonId" in the
// buffer file: their entries are read, sent under "anonId" and kept so from then on.
TEST_F(AnalyticsFixture, ABufferOfEarlierBuildsIsSentWithItsAnonymousIdUnderAnonId)
{
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(PENDRO_FIXTURES_DIR "/analytics/product-analytics-buffer-anon-id-under-settings-key.json"),
        path()));
    // QFile::copy carries the permissions over, so a read-only fixture would leave a buffer that
    // cannot be rewritten.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    const QString earlierId = QStringLiteral("0E8B7C51-2F3A-4B6C-8D9E-1A2B3C4D5E6F");
    {
        Analytics offline(path());
        const auto entries = offline.buffered();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].anonId, earlierId);
        EXPECT_EQ(entries[1].anonId, earlierId);
        offline.log(QStringLiteral("app_open")); // rewrites the file
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*damaged*")}).isEmpty()) << "the file was set aside";
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rewritten = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(rewritten.size(), 3);
    EXPECT_EQ(rewritten[0][QStringLiteral("anonId")].toString(), earlierId);
    EXPECT_FALSE(rewritten[0].toObject().contains(QStringLiteral("pendro.analytics.anonId")));
    file.close();

    auto analytics = make();
    analytics->flush();
    ASSERT_TRUE(env.backend.waitForRequests(1));
    ASSERT_TRUE(settled(*analytics));
    const QJsonArray events = uploads().first().json().value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 3);
    for (const QJsonValue& e : events) {
        // The third event was logged by the offline recorder under its own id, so here it only has
        // to be present; the earlier id is compared below.
        EXPECT_FALSE(e[QStringLiteral("anonId")].toString().isEmpty());
        EXPECT_FALSE(e.toObject().contains(QStringLiteral("pendro.analytics.anonId")));
    }
    EXPECT_EQ(events[0][QStringLiteral("anonId")].toString(), earlierId);
    EXPECT_EQ(events[1][QStringLiteral("event")].toString(), u"screen_view");
    EXPECT_EQ(events[1][QStringLiteral("props")].toObject().value(QStringLiteral("page")).toString(), u"home");
    EXPECT_EQ(analytics->bufferedCount(), 0);
}

// Properties that take work to make are made on the recorder's thread, in turn
// with what was logged before them; none made records nothing.
TEST(AnalyticsBuffer, PropertiesMadeLaterAreMadeOnTheRecordersThreadInTurn)
{
    QTemporaryDir dir;
    Analytics analytics(dir.filePath(Analytics::bufferFileName));
    QThread* madeOn = nullptr;
    analytics.log(QStringLiteral("first"));
    // Runs later on the recorder's thread and writes to a local of this test, so madeOn may be
    // read only after buffered() has returned.
    analytics.logWhenMade(QStringLiteral("crash"), [&]() -> std::optional<QJsonObject> {
        madeOn = QThread::currentThread();
        return QJsonObject{{QStringLiteral("source"), QStringLiteral("nsexception")}};
    });
    analytics.logWhenMade(QStringLiteral("nothing"), [] { return std::optional<QJsonObject>(); });
    analytics.log(QStringLiteral("last"));

    const QList<Analytics::Entry> entries = analytics.buffered();
    // Four calls leave three entries: the one whose properties came back as nullopt is dropped,
    // and the order of the others is kept.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].event, u"first");
    EXPECT_EQ(entries[1].event, u"crash");
    EXPECT_EQ(entries[1].propsJSON, QStringLiteral(R"({"source":"nsexception"})"));
    EXPECT_EQ(entries[1].anonId, analytics.anonId());
    EXPECT_EQ(entries[2].event, u"last");
    ASSERT_NE(madeOn, nullptr);
    EXPECT_NE(madeOn, QThread::currentThread());
}
