/*
 * Drives the voice-command recorder against a fake backend and checks what it buffers, when it
 * uploads and what each answer does to the buffer. A recorded command goes into the buffer and its
 * file; an upload marks a batch as in flight, a success removes that batch and a refusal leaves
 * it. Answers need a running event loop, so the tests wait for the request and then for nothing to
 * be in flight. Some fill the file through one recorder and read it with another over the same
 * path, as a later run would.
 */
#include "telemetry/VoiceAnalytics.h"

#include "support/BackendTestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using Reply = FakeBackend::Reply;
using Entry = VoiceCommandRecord;

namespace {

// Makes the fake backend serve without TLS, which gives the recorder the insecure base URL it must
// refuse.
FakeBackend::Options plainHttp()
{
    FakeBackend::Options options;
    options.plainHttp = true;
    return options;
}

// Leaves the id and timestamp to record(), and sets both optional fields so that tests can see
// them kept in the file but left out of uploads.
Entry command(const QString& transcript, const QString& action = QStringLiteral("start"))
{
    Entry e;
    e.transcript = transcript;
    e.action = action;
    e.taskTitle = QStringLiteral("Write report");
    e.method = QStringLiteral("keyword");
    e.confidence = 0.75;
    e.resolvedLocally = true;
    e.latencyMs = 12;
    e.transcribeMs = 340;
    e.audioBytes = 4096;
    return e;
}

struct VoiceFixture : ::testing::Test
{
    explicit VoiceFixture(FakeBackend::Options options = {}) : env(std::move(options)) {}

    QString path() const { return dir.filePath(VoiceAnalytics::bufferFileName); }
    QList<FakeBackend::Request> uploads() const { return env.backend.requests("POST", "/analytics/voice"); }
    static QJsonArray eventsOf(const FakeBackend::Request& request)
    {
        return request.json().value(QStringLiteral("events")).toArray();
    }
    void recordMany(int count)
    {
        for (int i = 0; i < count; ++i)
            voice.record(command(QStringLiteral("start task %1").arg(i)));
    }
    // Watches the fixture's own recorder; a test that builds another must wait on that one's
    // count. It also succeeds at once when no upload has begun, so wait for the request first.
    bool settled()
    {
        return processEventsUntil([&] { return voice.inFlightCount() == 0; });
    }
    // Records "c0", "c1", … in the buffer file while signed out, for a recorder made afterwards.
    void recordSignedOut(int count)
    {
        // Has no backend context, so nothing can be sent, and is gone before the caller builds the
        // recorder that reads the file. The fixture's voice has the same path; the tests that call
        // this record nothing with it.
        VoiceAnalytics signedOut(path());
        for (int i = 0; i < count; ++i)
            signedOut.record(command(QStringLiteral("c%1").arg(i)));
    }

    BackendTestEnv env;
    QTemporaryDir dir;
    // Declared last because it needs dir and env, and so is destroyed while both still exist.
    VoiceAnalytics voice{path(), &env.ctx};
};

// The backend's options are fixed when the fixture is constructed, so plain HTTP needs a fixture
// of its own.
struct HttpVoiceFixture : VoiceFixture
{
    HttpVoiceFixture() : VoiceFixture(plainHttp()) {}
};

} // namespace

TEST(VoiceAnalyticsRecord, FillsTheRecordCountsItAndWritesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(VoiceAnalytics::bufferFileName);
    VoiceAnalytics voice(path);
    voice.record(command(QStringLiteral("start writing")));
    Entry unknown = command(QStringLiteral("mumble"), QStringLiteral("none"));
    unknown.method = QStringLiteral("fuzzy");
    unknown.resolvedLocally = false;
    unknown.llmFallback = true;
    unknown.transcribeMs.reset();
    unknown.audioBytes.reset();
    voice.record(unknown);

    EXPECT_EQ(voice.totalCalls(), 2);
    EXPECT_EQ(voice.localResolved(), 1);
    EXPECT_EQ(voice.llmCalls(), 1);
    const auto& buffered = voice.buffered();
    ASSERT_EQ(buffered.size(), 2);
    EXPECT_EQ(buffered[0].method, u"keyword");
    // The record was given "fuzzy" along with the action "none"; the recorder stores "ignored" in
    // its place.
    EXPECT_EQ(buffered[1].method, u"ignored");
    EXPECT_NE(buffered[0].id, buffered[1].id);
    // A time to the second such as 2025-03-04T09:00:00Z has 20 characters: ten for the date, the
    // T, eight for the time and the Z.
    EXPECT_EQ(buffered[0].timestamp.size(), 20);

    // The upload form has exactly the ten fields; the file keeps the two others.
    const QJsonObject form = buffered[0].uploadForm();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(form.keys(), (QStringList{"action", "confidence", "id", "latencyMs", "llmFallback", "method",
                                        "resolvedLocally", "taskTitle", "timestamp", "transcript"}));
    // Opened while the first recorder is still alive, which shows that the file is written as
    // records arrive and not at destruction.
    VoiceAnalytics again(path);
    EXPECT_EQ(again.buffered(), buffered);
    EXPECT_EQ(again.buffered()[0].audioBytes, 4096);
    EXPECT_EQ(again.buffered()[1].transcribeMs, std::nullopt);
    EXPECT_EQ(again.totalCalls(), 0); // counters live in memory only
}

TEST_F(VoiceFixture, SignedOutNothingIsSentAndTheNewestFiveHundredAreKept)
{
    // With a cap of 500 this records tasks 0 to 519; the first 20 are pushed out, so the oldest
    // one left is task 20.
    recordMany(VoiceAnalytics::bufferCap + 20);
    voice.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(env.backend.requestCount(), 0);
    EXPECT_EQ(voice.inFlightCount(), 0);
    ASSERT_EQ(voice.bufferedCount(), VoiceAnalytics::bufferCap);
    EXPECT_EQ(voice.buffered().first().transcript, u"start task 20");
}

TEST_F(VoiceFixture, TheTenthRecordStartsAnUploadOfTheTenNotInFlight)
{
    const QString token = env.signIn();
    recordMany(9);
    EXPECT_EQ(uploads().size(), 0);
    recordMany(1);
    ASSERT_TRUE(env.backend.waitForRequests(1));
    ASSERT_TRUE(settled());
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].bearerToken(), token);
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    const QJsonArray events = eventsOf(sent[0]);
    ASSERT_EQ(events.size(), 10);
    EXPECT_FALSE(events[0].toObject().contains(QStringLiteral("audioBytes")));
    EXPECT_FALSE(events[0].toObject().contains(QStringLiteral("transcribeMs")));
    EXPECT_EQ(voice.bufferedCount(), 0);
}

TEST_F(VoiceFixture, AFlushSendsTwoHundredAndASuccessStartsNoOther)
{
    // One flush takes c0 to c199. The other 50 stay, starting at c200, and wait for another
    // trigger although the upload succeeded.
    recordSignedOut(250);
    VoiceAnalytics later(path(), &env.ctx);
    env.signIn();
    later.flush();
    ASSERT_TRUE(env.backend.waitForRequests(1));
    ASSERT_TRUE(processEventsUntil([&] { return later.inFlightCount() == 0; }));
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(eventsOf(uploads()[0]).size(), VoiceAnalytics::batchSize);
    EXPECT_EQ(later.bufferedCount(), 50);
    EXPECT_EQ(later.buffered().first().transcript, u"c200");
}

// Unlike product events, a refused batch stays; what bounds the buffer then is its cap.
TEST_F(VoiceFixture, ARefusedBatchStaysAndTheCapBoundsTheBuffer)
{
    recordSignedOut(500);
    VoiceAnalytics later(path(), &env.ctx);
    env.signIn();
    env.backend.script("POST", "/analytics/voice", {Reply::error(400, "bad")});
    // The 501st record pushes out c0 and, with far more than ten waiting, starts an upload without
    // a flush. The refused batch of 200 goes back to waiting, which leaves c1 to c500.
    later.record(command(QStringLiteral("c500"))); // the oldest goes; the rest is sent
    ASSERT_TRUE(env.backend.waitForRequests(1));
    ASSERT_TRUE(processEventsUntil([&] { return later.inFlightCount() == 0; }));
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(eventsOf(uploads()[0]).size(), 200);
    ASSERT_EQ(later.bufferedCount(), 500);
    EXPECT_EQ(later.buffered().first().transcript, u"c1");
    EXPECT_EQ(later.buffered().last().transcript, u"c500");
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).array().size(), 500);
}

TEST_F(VoiceFixture, NoTokenOrAnEmptyOneSendsNothingAndMarksNothing)
{
    recordMany(3);
    // The null string marks the round in which no token is stored; QStringLiteral gives a string
    // that is not null, so the second round does store one.
    for (const QString& token : {QString(), QStringLiteral("")}) {
        if (!token.isNull())
            env.storeToken(token);
        voice.flush();
        EXPECT_EQ(voice.inFlightCount(), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(env.backend.requestCount(), 0);
    EXPECT_EQ(voice.bufferedCount(), 3);
}

TEST_F(HttpVoiceFixture, AnInsecureBaseUrlSendsNothingEvenWithAToken)
{
    env.signIn();
    // Twelve is past the tenth record that would start an upload by itself, so both the automatic
    // path and the explicit flush are tried.
    recordMany(12);
    voice.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(env.backend.requestCount(), 0);
    EXPECT_EQ(uploads().size(), 0);
    EXPECT_EQ(voice.bufferedCount(), 12);
}

TEST_F(VoiceFixture, ResetFromAnotherThreadRunsHereAndALaterAnswerRemovesNothing)
{
    env.signIn();
    env.backend.script("POST", "/analytics/voice", {Reply::stall()});
    recordMany(2);
    voice.flush();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    QThread* worker = QThread::create([&] { voice.reset(); });
    worker->start();
    // This blocks the recorder's thread until the worker ends, so reset() must queue its work and
    // return; if it waited for this thread, neither would go on.
    worker->wait();
    delete worker;
    EXPECT_EQ(voice.totalCalls(), 2); // queued, not yet run
    ASSERT_TRUE(processEventsUntil([&] { return voice.totalCalls() == 0; }));
    EXPECT_EQ(voice.bufferedCount(), 0);
    EXPECT_FALSE(QFile::exists(path()));

    // Recorded while the upload from before the reset is still unanswered. That answer belongs to
    // the two records already removed and must not take this one with it.
    voice.record(command(QStringLiteral("after")));
    env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return uploads().size() == 1 && voice.inFlightCount() == 0; }));
    EXPECT_EQ(voice.bufferedCount(), 1);
}

// At quit the event loop has ended: the last upload is waited for, answered or not.
TEST_F(VoiceFixture, AtQuitTheLastUploadIsWaitedForUntilItsAnswerOrTheDeadline)
{
    env.signIn();
    recordMany(3);
    voice.flush();
    // The minute is an upper bound: the call returns once the answer is in.
    voice.finishUploads(QDeadlineTimer(std::chrono::minutes(1)));
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(eventsOf(uploads()[0]).size(), 3);
    EXPECT_EQ(voice.inFlightCount(), 0) << "its answer came within the wait";
    EXPECT_EQ(voice.bufferedCount(), 0);

    // Unanswered at the deadline: the records stay for the next run.
    env.backend.script("POST", "/analytics/voice", {Reply::stall()});
    recordMany(2);
    voice.flush();
    ASSERT_TRUE(env.backend.waitForStalls(1));
    voice.finishUploads(QDeadlineTimer(std::chrono::milliseconds(50)));
    // Records in flight remain in the buffer and its file until a success removes them, which is
    // why the next run finds both.
    EXPECT_EQ(voice.inFlightCount(), 2);
    EXPECT_EQ(voice.bufferedCount(), 2);
    VoiceAnalytics nextRun(path());
    EXPECT_EQ(nextRun.bufferedCount(), 2);
    // Lets the held answer arrive while the recorder and backend still exist.
    env.backend.releaseStalls();
    EXPECT_TRUE(settled());
}
