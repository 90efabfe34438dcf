#include "VoiceFixture.h"

#include "platform/SettingsKeys.h"
#include "store/TaskLifecycle.h"

using namespace Qt::StringLiterals;

// The sound server still holds audio of the press when the key comes up (the
// input's finish is held open): that audio reaches the recording and the live
// recognizer before the command goes on.
class ReleasedAudioTest : public VoiceFixture
{
public:
    void SetUp() override { audio.holdFinish = true; }
    void TearDown() override { EXPECT_TRUE(recordingsLeft().isEmpty()) << recordingsLeft().join(u' ').toStdString(); }

    void pauseMediaWhileSpeaking()
    {
        defaults->setBool(SettingsKeys::voicePauseMedia, true);
        media.playing = true;
    }
    void hold(std::chrono::milliseconds held)
    {
        press();
        env.clock.advance(held);
    }
    // A release while the live recognizer, having said "start wri", is behind by
    // `undecodedUs` of audio; it says nothing of itself when its audio ends.
    std::shared_ptr<FakeSpeechRecognizer::Live> releaseBehind(qint64 undecodedUs)
    {
        makeManager();
        press();
        audio.feed(longEnough);
        hear(u"start wri"_s);
        const auto live = recognizer.live();
        live->answersWhenEnded = false;
        live->undecodedUs = undecodedUs;
        release();
        return live;
    }
};

TEST_F(ReleasedAudioTest, AudioArrivingAfterTheReleaseMakesTheCommand)
{
    makeManager();
    press();
    audio.feed(100); // all the sound server has handed over by the release
    release();
    EXPECT_TRUE(audio.finishing());
    EXPECT_EQ(audio.lastFinishLimit, VoiceCommand::releaseAudioLimit);
    EXPECT_EQ(manager->phase(), Phase::Transcribing);
    EXPECT_EQ(manager->doneText(), u"Transcribing…"_s);

    const auto live = recognizer.live();
    ASSERT_TRUE(live);
    live->answersWhenEnded = false;
    audio.feed(longEnough);
    live->say(u"start email"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(live->ended); // its audio is not over yet
    audio.drain();
    ASSERT_TRUE(processEventsUntil([&] { return live->ended; }));
    EXPECT_EQ(live->frames, 100 + longEnough);
    live->say(u"start email"_s, true);

    ASSERT_TRUE(waitForFeedback());
    ASSERT_TRUE(store->activeTask());
    EXPECT_EQ(store->activeTask()->title, u"Email"_s);
    ASSERT_EQ(log.records.size(), 1);
    EXPECT_EQ(log.records[0].audioBytes, (100 + longEnough) * 2);
}

// The recognizer's last pass is the longest step after the release: it starts as
// soon as the audio is in, before the recording is closed and the prompt made.
TEST_F(ReleasedAudioTest, TheRecognizerFinishesWhileTheRecordingCloses)
{
    makeManager();
    press();
    audio.feed(longEnough);
    hear(u"start email"_s);
    release();
    const auto live = recognizer.live();
    std::optional<bool> recordingOpenAtEnd;
    live->onEndAudio = [&] { recordingOpenAtEnd = capture->last.lock()->isOpen(); };
    audio.drain();
    ASSERT_TRUE(processEventsUntil([&] { return live->ended; }));
    EXPECT_EQ(recordingOpenAtEnd, true);
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(store->activeTask()->title, u"Email"_s);
}

// The audio held back reaches the recognizer in one burst: its time for the last
// words grows by as much audio as came late.
TEST_F(ReleasedAudioTest, TheRecognizerGetsAsMuchMoreTimeAsTheAudioCameLate)
{
    makeManager();
    press();
    audio.feed(longEnough);
    release();
    const auto live = recognizer.live();
    live->answersWhenEnded = false;
    audio.feed(2 * 16000); // two seconds at 16 kHz
    audio.drain();
    ASSERT_TRUE(processEventsUntil([&] { return live->ended; }));
    live->say(u"start writing"_s);

    expectLiveCutAt(VoiceCommand::liveFinishLimit + std::chrono::seconds(2), u"start writing"_s);
}

// Too little audio once it is all in: a tap stays quiet, a press held long
// enough to speak says the microphone failed. Either way nothing runs and
// paused media plays again.
TEST_F(ReleasedAudioTest, TooLittleAudioEndsTheCommand)
{
    const struct
    {
        const char* name;
        std::chrono::milliseconds held;
        bool withFile;
        std::optional<QString> error;
    } cases[] = {
        {"a tap", std::chrono::milliseconds(300), true, std::nullopt},
        {"just short of a second", std::chrono::milliseconds(999), true, std::nullopt},
        {"a second", std::chrono::milliseconds(1000), true, VoiceCommand::microphoneStoppedText},
        {"five seconds", std::chrono::milliseconds(5000), true, VoiceCommand::microphoneStoppedText},
        {"no file to measure", std::chrono::milliseconds(5000), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->failStart = !c.withFile;
        media.calls.clear();
        pauseMediaWhileSpeaking();
        makeManager();
        hold(c.held);
        audio.feed(100);
        release();
        audio.feed(100);
        audio.drain();
        ASSERT_TRUE(waitForPhase(Phase::Idle));
        EXPECT_EQ(manager->error(), c.error);
        EXPECT_EQ(manager->doneText(), QString());
        EXPECT_EQ(media.calls, (QStringList{u"pause"_s, u"resume"_s}));
        EXPECT_TRUE(recognizer.live()->cancelled);
        EXPECT_TRUE(log.records.isEmpty());
        EXPECT_TRUE(recordingsLeft().isEmpty());
    }
}

TEST_F(ReleasedAudioTest, CancelWhileTheLastAudioComesInOnlyCleansUp)
{
    pauseMediaWhileSpeaking();
    makeManager();
    press();
    audio.feed(longEnough);
    hear(u"start email"_s);
    release();
    const auto live = recognizer.live();
    manager->cancelListening();
    EXPECT_FALSE(audio.finishing()); // stopped at once
    EXPECT_EQ(manager->phase(), Phase::Idle);
    ASSERT_TRUE(processEventsUntil([&] { return recordingsLeft().isEmpty(); }));
    EXPECT_TRUE(live->cancelled);
    EXPECT_EQ(media.calls, (QStringList{u"pause"_s, u"resume"_s}));

    // A new command is not disturbed by the one abandoned.
    audio.holdFinish = false;
    speak(u"start review"_s);
    ASSERT_TRUE(waitForFeedback());
    ASSERT_EQ(log.records.size(), 1);
    EXPECT_EQ(log.records[0].transcript, u"start review"_s);
}

// A recognizer still working through the audio when its time is up gets another
// while as long as it gets on; one that is stuck is not waited for.
TEST_F(ReleasedAudioTest, ASlowRecognizerIsWaitedForWhileItGetsOn)
{
    audio.holdFinish = false;
    const auto live = releaseBehind(3000000);

    const auto expire = [&](std::chrono::milliseconds limit) {
        env.clock.advance(limit);
        QCoreApplication::processEvents();
    };
    live->undecodedUs = 1000000; // on its way
    expire(VoiceCommand::liveFinishLimit);
    EXPECT_EQ(manager->phase(), Phase::Transcribing);
    EXPECT_FALSE(live->cancelled);
    live->say(u"start writing"_s);
    QCoreApplication::processEvents();
    expire(VoiceCommand::liveFinishLimit); // stuck at one second
    ASSERT_TRUE(waitForFeedback());
    EXPECT_TRUE(live->cancelled);
    EXPECT_EQ(manager->transcript(), u"start writing"_s);
}

// A recognizer that reports progress forever, never a final result, still gets
// no time past the cap: 8 s after the release, mid-way through a while it was
// given, it is cut off and the words it has said make the command. That is the
// longest a user waits after letting go of the key.
TEST_F(ReleasedAudioTest, ARecognizerThatGetsOnForeverIsCutOffAtTheCap)
{
    const auto live = releaseBehind(60000000);
    const QDateTime released = env.clock.now();
    audio.feed(16000 / 2); // half a second came late: its first while is 2.5 s, then 2 s each
    audio.drain();
    ASSERT_TRUE(processEventsUntil([&] { return live->ended; }));

    const auto sinceRelease = [&] { return std::chrono::milliseconds(released.msecsTo(env.clock.now())); };
    const auto getOnUntil = [&](std::chrono::milliseconds until) {
        while (sinceRelease() < until) {
            live->undecodedUs -= 1000;
            live->say(u"start writing"_s);
            env.clock.advance(std::min(std::chrono::milliseconds(100), until - sinceRelease()));
            QCoreApplication::processEvents();
        }
    };
    getOnUntil(std::chrono::milliseconds(7999));
    EXPECT_EQ(manager->phase(), Phase::Transcribing);
    EXPECT_FALSE(live->cancelled);
    getOnUntil(std::chrono::seconds(8));
    EXPECT_TRUE(live->cancelled);
    EXPECT_EQ(sinceRelease(), std::chrono::seconds(8));
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(manager->transcript(), u"start writing"_s);
}

// The microphone opens before the capture file is set up (its codecs may take a
// while to load): what it hears in between is in the recording and reaches the
// recognizer all the same.
TEST_F(ReleasedAudioTest, TheMicrophoneOpensBeforeTheFileAndLosesNothing)
{
    audio.holdFinish = false;
    audio.heardOnStart = 300;
    bool micOpenForTheFile = false;
    capture->onStart = [&] { micOpenForTheFile = audio.isRunning(); };
    makeManager();
    press();
    EXPECT_TRUE(micOpenForTheFile);
    audio.feed(longEnough);
    hear(u"start email"_s);
    release();
    ASSERT_TRUE(waitForFeedback());
    EXPECT_EQ(recognizer.live()->frames, 300 + longEnough);
    ASSERT_EQ(log.records.size(), 1);
    EXPECT_EQ(log.records[0].audioBytes, (300 + longEnough) * 2);
}

// Noise or a cough: the partial results guess words on the way ("thief"), and the
// recognizer, having heard it all, finds none. Nothing is done and the running task
// runs on.
TEST_F(ReleasedAudioTest, NoWordsAtTheEndUndoTheGuessesOnTheWay)
{
    makeManager();
    const QString running = *store->lifecycle().startTask(u"Budget review"_s);
    recognizer.fileError = true; // the recording, heard again, brings no words either
    press();
    audio.feed(longEnough);
    hear(u"thief"_s);
    const auto live = recognizer.live();
    live->answersWhenEnded = false;
    release();
    audio.drain();
    ASSERT_TRUE(processEventsUntil([&] { return live->ended; }));
    live->fail(SpeechRecognizer::Error::Kind::NoSpeech, u"No speech was recognised."_s);

    ASSERT_TRUE(processEventsUntil([&] { return manager->phase() == Phase::Idle; }));
    ASSERT_TRUE(store->activeTask());
    EXPECT_EQ(store->activeTask()->id, running);
    EXPECT_EQ(store->tasks().size(), 1);
    EXPECT_TRUE(log.records.isEmpty());
}
