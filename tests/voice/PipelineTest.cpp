#include "VoiceFixture.h"

#include "platform/SettingsKeys.h"
#include "store/TaskLifecycle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using Reply = FakeBackend::Reply;

class PipelineTest : public VoiceFixture
{
public:
    void TearDown() override { EXPECT_TRUE(recordingsLeft().isEmpty()) << recordingsLeft().join(u' ').toStdString(); }

    void pauseMediaWhileSpeaking()
    {
        defaults->setBool(SettingsKeys::voicePauseMedia, true);
        media.playing = true;
    }
    void expectOneResume() { EXPECT_EQ(media.calls, (QStringList{u"pause"_s, u"resume"_s})); }
    Reply transcript(const QString& text) { return Reply::json(200, QJsonObject{{u"transcript"_s, text}}); }
    qsizetype uploads() const { return env.backend.requests("POST", "/voice/transcribe").size(); }
    qsizetype parses() const { return env.backend.requests("POST", "/voice/parse").size(); }
};

TEST_F(PipelineTest, ATapWithoutSpeechEndsAtOnce)
{
    pauseMediaWhileSpeaking();
    makeManager();
    speak({}, 100); // 200 bytes: no recording
    EXPECT_EQ(manager->phase(), Phase::Idle);
    expectOneResume();
    // nothing more comes of it: no work queued, no request on its way
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.network.findChildren<QNetworkReply*>().isEmpty());
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(log.records.isEmpty());
}

TEST_F(PipelineTest, SignedOutThePreviewIsTheTranscript)
{
    pauseMediaWhileSpeaking();
    makeManager();
    speak(u"start email"_s);
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(manager->doneText(), u"Email"_s);
    ASSERT_TRUE(store->activeTask());
    EXPECT_EQ(store->activeTask()->title, u"Email"_s);
    ASSERT_EQ(log.records.size(), 1);
    EXPECT_EQ(log.records[0].audioBytes, longEnough * 2);
    EXPECT_EQ(media.calls, QStringList{u"pause"_s}); // resumed only when the feedback ends
    env.clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(manager->phase(), Phase::Idle);
    EXPECT_EQ(manager->doneText(), QString());
    expectOneResume();
}

// The live recognizer is still behind the microphone at the release: its last
// words make the transcript, and it gets two seconds for them, no more.
TEST_F(PipelineTest, TheLiveRecognizerFinishesWhatItHeardBeforeThePreviewIsUsed)
{
    makeManager();
    press();
    audio.feed(longEnough);
    hear(u"start writing the"_s);
    recognizer.live()->answersWhenEnded = false;
    release();
    EXPECT_EQ(manager->doneText(), u"start writing the"_s);
    const auto live = recognizer.live();
    EXPECT_TRUE(live->ended);
    EXPECT_FALSE(live->cancelled);
    live->say(u"start writing the quarterly report"_s, true);
    ASSERT_TRUE(waitForFeedback());
    ASSERT_TRUE(store->activeTask());
    EXPECT_EQ(store->activeTask()->title, u"Writing the quarterly report"_s);
    EXPECT_TRUE(live->cancelled); // nothing more is wanted from it
}

TEST_F(PipelineTest, ALiveRecognizerThatNeverFinishesLeavesItsNewestWordsAfterTwoSeconds)
{
    makeManager();
    press();
    audio.feed(longEnough);
    hear(u"start writ"_s);
    recognizer.live()->answersWhenEnded = false;
    release();
    recognizer.live()->say(u"start writing"_s);
    expectLiveCutAt(VoiceCommand::liveFinishLimit, u"start writing"_s);
}

TEST_F(PipelineTest, NoPreviewAndAnEmptyUploadFallsBackToTheFileOnTheDevice)
{
    env.signIn();
    recognizer.fileAnswer = u"start email"_s;
    makeManager();
    speak({});
    EXPECT_EQ(manager->doneText(), u"Transcribing…"_s);
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(uploads(), 1);
    ASSERT_EQ(recognizer.fileCalls.size(), 1);
    EXPECT_TRUE(recognizer.fileCalls[0].fileExisted);
    EXPECT_TRUE(recognizer.fileCalls[0].onDeviceOnly);
    EXPECT_EQ(manager->transcript(), u"start email"_s);
}

TEST_F(PipelineTest, FileRecognitionThatNeverAnswersEndsQuietlyAfterEightSeconds)
{
    pauseMediaWhileSpeaking();
    env.signIn();
    makeManager();
    speak({});
    ASSERT_TRUE(processEventsUntil([&] { return recognizer.fileCalls.size() == 1; }));
    env.clock.advance(std::chrono::milliseconds(7999));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->phase(), Phase::Transcribing);
    env.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForPhase(Phase::Idle));
    EXPECT_TRUE(recognizer.files[0]->cancelled);
    EXPECT_EQ(manager->doneText(), QString());
    EXPECT_TRUE(log.records.isEmpty());
    expectOneResume();
}

TEST_F(PipelineTest, UploadAnswersAndWhatTheyBecome)
{
    struct Case
    {
        const char* what;
        QList<Reply> replies;
        QString live;
        QString finalText;
    };
    const QList<Case> cases{
        {"the server's words, trimmed",
         {transcript(u"  start ticket - 42 \n"_s)},
         u"start tick"_s,
         u"start ticket-42"_s},
        {"spaces only: the preview", {transcript(u"   "_s)}, u"start email"_s, u"start email"_s},
        {"a failure: the preview", {Reply::error(500, u"down"_s)}, u"start email"_s, u"start email"_s},
        {"not JSON: the preview", {Reply::json(200, QByteArray("nope"))}, u"start email"_s, u"start email"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceRig f;
        f.env.signIn();
        f.env.backend.script("POST", u"/voice/transcribe"_s, c.replies);
        f.makeManager();
        f.speak(c.live);
        ASSERT_TRUE(f.waitForFeedback());
        EXPECT_EQ(f.manager->transcript(), c.finalText);
        EXPECT_TRUE(f.recordingsLeft().isEmpty());
    }
}

TEST_F(PipelineTest, CancelDuringUploadOnlyCleansUp)
{
    pauseMediaWhileSpeaking();
    env.signIn();
    env.backend.script("POST", u"/voice/transcribe"_s, {Reply::stall(200, R"({"transcript":"start email"})")});
    makeManager();
    speak(u"start email"_s);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    manager->cancelListening();
    EXPECT_EQ(manager->phase(), Phase::Idle);
    expectOneResume(); // the media it paused plays again at once, not when the upload answers
    env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return recordingsLeft().isEmpty() && media.calls.size() == 2; }));
    expectOneResume();
    EXPECT_FALSE(store->activeTask());
    EXPECT_TRUE(log.records.isEmpty());
    EXPECT_EQ(manager->doneText(), QString());
}

TEST_F(PipelineTest, WithoutACaptureFileThePreviewStillRuns)
{
    capture->failStart = true;
    makeManager();
    speak(u"start email"_s);
    ASSERT_TRUE(waitForFeedback());
    ASSERT_EQ(log.records.size(), 1);
    EXPECT_EQ(log.records[0].audioBytes, std::nullopt);
}

TEST_F(PipelineTest, SweepAtSetUpRemovesOnlyRecordings)
{
    for (const QString& name : {u"pendro-voice-A.m4a"_s, u"pendro-voice-B.wav"_s, u"other-A.m4a"_s}) {
        QFile f(QDir(recordingsPath()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // left by an earlier run: the sweep spares whatever was written after it began
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    makeManager();
    ASSERT_TRUE(processEventsUntil([&] { return !recordingsLeft().contains(u"pendro-voice-A.m4a"_s); }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(recordingsLeft(), (QStringList{u"other-A.m4a"_s, u"pendro-voice-B.wav"_s}));
    QFile::remove(QDir(recordingsPath()).filePath(u"other-A.m4a"_s));
    QFile::remove(QDir(recordingsPath()).filePath(u"pendro-voice-B.wav"_s));
}

// ---- the reset after a command ----

TEST_F(PipelineTest, ResetActsOnlyOnTheCommandThatArmedIt)
{
    makeManager();
    speak(u"start email"_s);
    ASSERT_TRUE(waitForFeedback());
    manager->cancelListening(); // e.g. from the settings, while the feedback shows
    press();
    ASSERT_EQ(manager->phase(), Phase::Listening);
    env.clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(manager->phase(), Phase::Listening);
    manager->cancelListening();
}

TEST_F(PipelineTest, CancelledResetStillResumesMediaOnce)
{
    pauseMediaWhileSpeaking();
    makeManager();
    speak(u"start email"_s);
    ASSERT_TRUE(waitForFeedback());
    manager->cancelListening();
    expectOneResume();
    env.clock.advance(std::chrono::seconds(2));
    expectOneResume();
}

// Cancelled once its words were taken (the backend still deciding): the command is
// applied all the same, unseen, the media it paused plays again at once, and what
// it would have said never reaches the command that follows.
TEST_F(PipelineTest, CancelWhileDecidingAppliesUnseenAndLeavesTheNextCommandAlone)
{
    pauseMediaWhileSpeaking();
    makeManager(true, false); // unsure on the device: the backend decides
    env.signIn();
    const QByteArray startEmail = R"({"action":"start","task":"email"})";
    env.backend.script("POST", u"/voice/parse"_s, {Reply::stall(200, startEmail), Reply::stall(200, startEmail)});
    speak(u"start email"_s);
    ASSERT_TRUE(waitForPhase(Phase::Done));
    ASSERT_FALSE(manager->resetPending());
    manager->cancelListening();
    expectOneResume();

    press();
    ASSERT_EQ(manager->phase(), Phase::Listening);
    env.backend.releaseStalls();
    ASSERT_TRUE(processEventsUntil([&] { return log.records.size() == 1; }));
    EXPECT_EQ(log.records[0].action, u"start"_s);
    EXPECT_TRUE(store->activeTask());
    EXPECT_EQ(manager->phase(), Phase::Listening);
    EXPECT_EQ(manager->doneText(), QString());
    EXPECT_EQ(media.calls, (QStringList{u"pause"_s, u"resume"_s, u"pause"_s}));
    manager->cancelListening();
}

// An action the backend's parser names that the app does not know changes
// nothing and is recorded as none.
TEST_F(PipelineTest, AnActionTheAppDoesNotKnowIsRecordedAsNone)
{
    const QString coding = *store->lifecycle().startTask(u"Coding"_s);
    makeManager(true, false); // unsure on the device: the backend decides
    env.signIn();
    const Reply pause = Reply::json(200, R"({"action":"pause","task":"coding"})");
    env.backend.script("POST", u"/voice/parse"_s, {pause, pause});
    speak(u"hold coding"_s);
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(manager->doneText(), u"Heard: “hold coding”"_s);
    ASSERT_TRUE(store->activeTask());
    EXPECT_EQ(store->activeTask()->id, coding);
    ASSERT_EQ(log.records.size(), 1);
    EXPECT_EQ(log.records[0].action, u"none"_s);
    EXPECT_EQ(log.records[0].method, u"ignored"_s);
    EXPECT_EQ(log.records[0].taskTitle, u"coding"_s);
}

TEST_F(PipelineTest, WithoutAStoreNothingIsAppliedButTheCommandIsRecorded)
{
    makeManager();
    store.reset();
    speak(u"start email"_s);
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(manager->doneText(), u"start email"_s); // the words heard, no feedback
    ASSERT_EQ(log.records.size(), 1);
    EXPECT_EQ(log.records[0].transcript, u"start email"_s);
}

// ---- resolution: who decides, and how many backend parses it costs ----

TEST_F(PipelineTest, ResolutionOutcomesAndBackendParses)
{
    struct Case
    {
        const char* what;
        bool signedIn;
        bool withParser; // without it the on-device answer is never sure
        QString live;
        QList<Reply> upload; // none: the upload gives the preview back
        QList<Reply> parse;  // scripted answers of "/voice/parse", in order
        qsizetype parses;    // requests the backend saw
        QString lastParsed;  // transcript of the last parse request
        bool resolvedLocally;
        bool llmFallback;
        QString method;
    };
    const Reply startCoding = Reply::json(200, QJsonObject{{u"action"_s, u"start"_s}, {u"task"_s, u"coding"_s}});
    const QList<Case> cases{
        {"confident on the device",
         true,
         true,
         u"switch to email"_s,
         {transcript(u"switch to email"_s)},
         {},
         0,
         {},
         true,
         false,
         u"exact"_s},
        {"signed out", false, false, u"start coding"_s, {}, {}, 0, {}, true, false, u"none"_s},
        {"speculative answer reused",
         true,
         false,
         u"Start coding."_s,
         {transcript(u"start coding"_s)},
         {startCoding},
         1,
         u"Start coding."_s,
         false,
         true,
         u"llm"_s},
        {"final words differ: one fresh request",
         true,
         false,
         u"start cod"_s,
         {transcript(u"start coding"_s)},
         {startCoding, startCoding},
         2,
         u"start coding"_s,
         false,
         true,
         u"llm"_s},
        {"speculation failed: one fresh request",
         true,
         false,
         u"start coding"_s,
         {transcript(u"start coding"_s)},
         {Reply::error(500, u"x"_s), startCoding},
         2,
         u"start coding"_s,
         false,
         true,
         u"llm"_s},
        {"backend fails: the floor",
         true,
         false,
         u"start coding"_s,
         {transcript(u"start coding"_s)},
         {Reply::error(500, u"x"_s), Reply::error(500, u"x"_s)},
         2,
         u"start coding"_s,
         true,
         true,
         u"none"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceRig f;
        const QString existing = *f.store->lifecycle().startTask(u"Email"_s);
        f.store->lifecycle().startTask(u"Coding"_s);
        Q_UNUSED(existing);
        if (c.signedIn)
            f.env.signIn();
        f.env.backend.script("POST", u"/voice/transcribe"_s, c.upload);
        f.env.backend.script("POST", u"/voice/parse"_s, c.parse);
        f.makeManager(true, c.withParser);
        f.speak(c.live);
        ASSERT_TRUE(f.waitForFeedback());
        const auto sent = f.env.backend.requests("POST", "/voice/parse");
        EXPECT_EQ(sent.size(), c.parses);
        if (!sent.isEmpty())
            EXPECT_EQ(sent.last().json().value(u"transcript"_s).toString(), c.lastParsed);
        ASSERT_EQ(f.log.records.size(), 1);
        const VoiceCommandRecord& r = f.log.records[0];
        EXPECT_EQ(r.resolvedLocally, c.resolvedLocally);
        EXPECT_EQ(r.llmFallback, c.llmFallback);
        EXPECT_EQ(r.method, r.action == u"none"_s ? u"ignored"_s : c.method);
    }
}

// The recording's object holds the lock that keeps the sweep of leftovers off its
// file: it lives, finalised, until the file has been read, and goes with the file.
TEST_F(PipelineTest, TheRecordingIsHeldUntilItsFileHasBeenRead)
{
    makeManager();
    env.signIn();
    env.backend.script("POST", u"/voice/transcribe"_s, {Reply::stall(200, R"({"transcript":"start email"})")});
    speak(u"start email"_s);
    ASSERT_TRUE(env.backend.waitForStalls(1));
    ASSERT_FALSE(capture->last.expired());
    EXPECT_FALSE(capture->last.lock()->isOpen());
    env.backend.releaseStalls();
    ASSERT_TRUE(waitForFeedback());
    EXPECT_TRUE(capture->last.expired());
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

// Speech that names no command is never taken as a command on a listed task once
// intent resolution runs: signed out, the most it becomes is a new task of its own
// words (the on-device floor keeps an unsure "start"), never a stop, a switch or a
// done of one already there.
TEST_F(PipelineTest, OpenSpeechNeverActsOnAListedTask)
{
    const QStringList sentences{
        u"what is the weather like today"_s,
        u"my sister bought a new bicycle last week"_s,
        u"please remind me to call the dentist"_s,
        u"how many people live in canada"_s,
    };
    for (const QString& sentence : sentences) {
        SCOPED_TRACE(sentence.toStdString());
        VoiceRig f;
        const QString report = *f.store->lifecycle().startTask(u"Quarterly report"_s);
        f.makeManager();
        f.speak(sentence);
        ASSERT_TRUE(f.waitForFeedback());
        ASSERT_EQ(f.log.records.size(), 1);
        const VoiceCommandRecord& r = f.log.records[0];
        EXPECT_TRUE(r.action == u"none"_s || r.action == u"start"_s) << r.action.toStdString();
        EXPECT_NE(r.taskTitle, u"Quarterly report"_s);
        const TaskModel* it = f.store->tasksById().find(report);
        ASSERT_TRUE(it);
        EXPECT_EQ(it->status, u"open"_s);
        if (r.action == u"start"_s)
            EXPECT_NE(f.store->activeTask()->id, report);
    }
}
