/*
 * Drives VoiceManager through the rig's fakes: keys are held or let go on the fake hotkey source,
 * the fake clock is moved by hand, and the phase, error text, transcript and the fakes' counters
 * are read back. Tests on the fixture share one rig for the whole test, while the two table tests
 * build a new one per case so that no state passes between cases. A manager must be made before a
 * press, and because makeManager destroys the previous one, calling it twice imitates a restart
 * over the same stored settings.
 */
#include "VoiceFixture.h"

#include "platform/SettingsKeys.h"
#include "store/TaskLifecycle.h"
#include "voice/VoiceErrorTexts.h"

using namespace Qt::StringLiterals;
using M = HotkeySource;

namespace {

// One row of the table: a starting situation, the keys then held, and the phase that must follow.
struct HeldCase
{
    const char* what;
    // Runs after makeManager, so it may act on the manager or even replace it.
    std::function<void(VoiceRig&)> arrange;
    HotkeySource::Modifiers keys;
    VoiceManager::Phase expected;
};

} // namespace

using VoiceManagerTest = VoiceFixture;

// The same key change gives different phases depending on where the command stands. Extra
// modifiers do not matter, a missing one does. While a command is transcribing or still being
// applied the hotkey is ignored, but once only the reset is pending it starts a new listening.
TEST(VoiceManagerHeld, ByPhase)
{
    using P = VoiceManager::Phase;
    const HotkeySource::Modifiers all{PushToTalkHotkey::defaultBits};
    const QList<HeldCase> cases{
        {"idle, hotkey held", [](VoiceRig&) {}, all, P::Listening},
        {"idle, two of three keys", [](VoiceRig&) {}, M::Control | M::Alt, P::Idle},
        {"idle, with an extra modifier", [](VoiceRig&) {}, all | M::Super, P::Listening},
        {"listening, only the extra modifier let go",
         [](VoiceRig& f) { f.hotkeysHold(M::Control | M::Alt | M::Shift | M::Super); }, all, P::Listening},
        {"listening, one key let go", [](VoiceRig& f) { f.hotkeysHold({PushToTalkHotkey::defaultBits}); },
         M::Control | M::Alt, P::Idle}, // nothing heard, no recording kept: straight back to idle
        {"suspended", [](VoiceRig& f) { f.manager->setHotkeySuspended(true); }, all, P::Idle},
        {"suspended while listening, release ignored",
         [](VoiceRig& f) {
             // Listening has to begin before the suspension, otherwise the case would be the plain
             // suspended one. The empty key set then held is the release, and the phase stays
             // Listening.
             f.hotkeysHold({PushToTalkHotkey::defaultBits});
             f.manager->setHotkeySuspended(true);
         },
         {},
         P::Listening},
        {"disabled", [](VoiceRig& f) { f.manager->setEnabled(false); }, all, P::Idle},
        {"transcribing", [](VoiceRig& f) { f.toTranscribing(); }, all, P::Transcribing},
        {"done, command still being applied", [](VoiceRig& f) { f.toDoneWithoutReset(); }, all, P::Done},
        {"done, reset pending", [](VoiceRig& f) { f.toDoneWithReset(); }, all, P::Listening},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceRig f;
        f.makeManager();
        c.arrange(f);
        f.hotkeysHold(c.keys);
        EXPECT_EQ(f.manager->phase(), c.expected);
        // Several cases end while still listening, so that is stopped before the rig is torn down.
        f.manager->cancelListening();
    }
}

TEST_F(VoiceManagerTest, PressDuringPendingResetClearsFeedbackResumesMediaThenListens)
{
    defaults->setBool(SettingsKeys::voicePauseMedia, true);
    media.playing = true;
    makeManager();
    toDoneWithReset();
    // One pause and no resume yet: the media stays paused while the feedback of the applied
    // command shows.
    EXPECT_EQ(media.calls, QStringList{u"pause"_s});
    press();
    EXPECT_EQ(manager->phase(), Phase::Listening);
    EXPECT_EQ(manager->doneText(), QString());
    // The order matters: the press first finishes the pending reset, which resumes the media, and
    // the new listening then pauses it again.
    EXPECT_EQ(media.calls, (QStringList{u"pause"_s, u"resume"_s, u"pause"_s}));
}

// The second failed press comes 3 s after the first and starts the four seconds anew. At 6.999 s
// the error is still there, though the first would have run out at 4 s; at 7 s it is gone.
TEST_F(VoiceManagerTest, ErrorStaysFourSecondsAfterItsLastAssignment)
{
    audio.setPermission(AudioInput::Permission::Denied);
    makeManager();
    press();
    release();
    EXPECT_EQ(manager->error(), VoiceErrorTexts::text(VoiceErrorTexts::Hint::Microphone));
    env.clock.advance(std::chrono::seconds(3));
    press();
    release();
    env.clock.advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(manager->error().has_value());
    env.clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(manager->error().has_value());
    EXPECT_EQ(manager->phase(), Phase::Idle);
    // Denied permission ends both presses before the audio input is started.
    EXPECT_EQ(audio.starts, 0);
}

// Each case breaks one thing that listening needs and expects its own text, with the phase back at
// idle. Restricted and denied microphones share one text.
TEST_F(VoiceManagerTest, StartChecksInOrder)
{
    struct Case
    {
        const char* what;
        std::function<void(VoiceRig&)> arrange;
        QString error;
    };
    const QList<Case> cases{
        {"speech not authorized",
         [](VoiceRig& f) { f.recognizer.authorizationStatus = SpeechRecognizer::Authorization::NotDetermined; },
         VoiceErrorTexts::text(VoiceErrorTexts::Hint::Speech)},
        {"microphone restricted", [](VoiceRig& f) { f.audio.setPermission(AudioInput::Permission::Restricted); },
         u"Microphone access denied. Enable it in Settings > Privacy > Microphone."_s},
        {"microphone denied", [](VoiceRig& f) { f.audio.setPermission(AudioInput::Permission::Denied); },
         u"Microphone access denied. Enable it in Settings > Privacy > Microphone."_s},
        {"recognizer unavailable", [](VoiceRig& f) { f.recognizer.available = false; },
         u"Speech recognizer not available"_s},
        {"no input", [](VoiceRig& f) { f.audio.setFormat({}); }, u"No microphone available."_s},
        {"input refuses to start", [](VoiceRig& f) { f.audio.setStartError(u"device busy"_s); },
         u"Mic error: device busy"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceRig f;
        // Unlike in the phase table, this comes before makeManager, so set-up already runs against
        // the broken part.
        c.arrange(f);
        f.makeManager();
        f.press();
        EXPECT_EQ(f.manager->phase(), Phase::Idle);
        EXPECT_EQ(f.manager->errorText(), c.error);
        // A start that fails, even as late as the input refusing, leaves no recording file behind.
        EXPECT_TRUE(f.recordingsLeft().isEmpty());
    }
}

// The parser's sample vectors are made on the first press, while the key is held,
// not when the voice engine is set up.
TEST_F(VoiceManagerTest, TheParserWarmsUpAtTheFirstPressNotAtSetUp)
{
    makeManager();
    // makeManager has already waited for the thread pool, so zero means set-up queued no warm-up,
    // not that one is still running.
    EXPECT_EQ(embeddingsAsked, 0);
    press();
    ASSERT_EQ(manager->phase(), Phase::Listening);
    // The warm-up runs on the pool; without this wait the count could be read too early.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(embeddingsAsked, 1);
}

// Goes through the whole list, so a text added to it is checked as well.
TEST(VoiceErrorTexts, NameThisDesktopsSettingsOnly)
{
    for (const QString& text : VoiceErrorTexts::all()) {
        EXPECT_FALSE(text.contains(u"System Settings"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"→"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"Mac"_s)) << text.toStdString();
    }
}

TEST_F(VoiceManagerTest, SetUpTwiceChangesNothingAndTearDownStopsTheHotkey)
{
    makeManager();
    // makeManager has called setUp once already, so this is the second call, and the hotkey source
    // must still count one start.
    manager->setUp();
    EXPECT_EQ(hotkeys.starts, 1);
    manager->tearDown();
    press();
    EXPECT_EQ(manager->phase(), Phase::Idle);
    manager->setUp();
    // The keys held after tearDown were not let go in between; holding them again after the new
    // setUp still starts listening.
    press();
    EXPECT_EQ(manager->phase(), Phase::Listening);
}

TEST_F(VoiceManagerTest, EnabledIsStoredAndReadBack)
{
    makeManager();
    manager->setEnabled(false);
    EXPECT_EQ(defaults->boolean(SettingsKeys::voiceEnabled), false);
    // A new manager over the same defaults, so the value can only come from the store.
    makeManager();
    EXPECT_FALSE(manager->enabled());
    // Being disabled blocks the toggle as well as the hotkey.
    manager->toggleListening();
    EXPECT_EQ(manager->phase(), Phase::Idle);
}

TEST_F(VoiceManagerTest, ListeningCapStopsOnlyItsOwnListening)
{
    makeManager();
    press();
    audio.feed(longEnough);
    hear(u"start email"_s);
    // The keys stay held throughout: the clock alone ends the listening, and the words heard so
    // far still become a command.
    env.clock.advance(std::chrono::seconds(60));
    EXPECT_NE(manager->phase(), Phase::Listening);
    ASSERT_TRUE(waitForFeedback());
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

// The failed recognition is cancelled at once, and its successor starts exactly 1000 ms later: one
// session at 999 ms, two at 1000.
TEST_F(VoiceManagerTest, RecognizerErrorWhileHeldRestartsAfterASecond)
{
    makeManager();
    press();
    const auto first = recognizer.live();
    first->fail(SpeechRecognizer::Error::Kind::NoSpeech);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first->cancelled);
    env.clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(recognizer.lives.size(), 1);
    env.clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(recognizer.lives.size(), 2);
    audio.feed(100);
    // Audio fed after the restart reaches the new session.
    EXPECT_EQ(recognizer.live()->frames, 100);
    // An ended recognition is not an error worth reacting to.
    recognizer.live()->fail(SpeechRecognizer::Error::Kind::Ended);
    QCoreApplication::processEvents();
    env.clock.advance(std::chrono::seconds(2));
    // Two seconds is twice the restart delay, so a third session would have shown by now.
    EXPECT_EQ(recognizer.lives.size(), 2);
    EXPECT_EQ(manager->phase(), Phase::Listening);
}

TEST_F(VoiceManagerTest, LiveWordsJoinSpacedDashesAndOldResultsAreDropped)
{
    makeManager();
    press();
    const auto first = recognizer.live();
    hear(u"open ticket - 42 step - two"_s);
    // Only the dash before the number is joined; the one between two words keeps its spaces.
    EXPECT_EQ(manager->transcript(), u"open ticket-42 step - two"_s);
    manager->cancelListening();
    press();
    // This session belongs to the cancelled listening, so its words must not appear in the new
    // one's transcript.
    first->say(u"late words"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->transcript(), QString());
}

// The recognizer is readied for the phrases a command may name before the key is
// pressed: once at set-up, once after each burst of changes to the listed tasks or
// the dictionary, never again for the same list, and no more after tear-down.
TEST_F(VoiceManagerTest, TheRecognizerIsReadiedForTheListedTasksAndTerms)
{
    makeManager();
    // Set-up readies the recognizer even when nothing is listed yet, with an empty list.
    ASSERT_EQ(recognizer.prepared, QList<QStringList>{QStringList{}});

    dictionary->addEntry(u"Kubernetes"_s, {});
    store->lifecycle().startTask(u"Quarterly report"_s);
    store->lifecycle().startTask(u"Email"_s);
    QCoreApplication::processEvents();
    // Two, not four: the three changes are made before the event loop runs, so one preparation
    // answers them all.
    ASSERT_EQ(recognizer.prepared.size(), 2);
    EXPECT_EQ(recognizer.prepared.last(), manager->context().contextualStrings());
    EXPECT_EQ(recognizer.prepared.last().first(), u"Kubernetes"_s);
    EXPECT_TRUE(recognizer.prepared.last().contains(u"Email"_s));

    dictionary->setActiveTagId(u"project-without-terms"_s); // the same list
    QCoreApplication::processEvents();
    EXPECT_EQ(recognizer.prepared.size(), 2);

    manager->tearDown();
    dictionary->addEntry(u"Terraform"_s, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(recognizer.prepared.size(), 2);
}
