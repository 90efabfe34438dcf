/*
 * Checks what the input bar shows in place of its text field while voice input fails or runs. Each
 * test gets a fresh fixture that builds the stack from the bottom up: defaults, store, voice
 * engine, models and theme, then a QML window that binds to them. A test acts through a mouse
 * click, the engine's toggle or the fakes, and reads the outcome back from QML items found by
 * object name. Two kinds of time are in play: the error's lifetime follows the manual clock, while
 * bindings, fades and layout need the event loop to run.
 */
#include "platform/AppearanceSource.h"
#include "platform/NotificationCenter.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/TimeTick.h"
#include "support/EventLoop.h"
#include "support/FakeAudioInput.h"
#include "support/FakeCaptureWriter.h"
#include "support/FakeHotkeySource.h"
#include "support/FakeMediaPlayers.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/ManualClock.h"
#include "support/QuickItems.h"
#include "ui/design/Pacer.h"
#include "ui/design/PendroColors.h"
#include "ui/design/ThemeManager.h"
#include "ui/home/HomeModels.h"
#include "ui/voice/GoldenThread.h"
#include "voice/VoiceManager.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The typed input in a window over the real voice engine, its desktop parts faked:
// the recognizer is missing, so asking for voice input fails with an error.
class InputBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(u"recordings"_s));
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(u"defaults.sqlite"_s));
        store = std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        capture = std::make_unique<FakeCaptureWriter>(dir.filePath(u"recordings"_s));
        recognizer.available = false;
        VoiceManager::Dependencies deps;
        deps.defaults = defaults.get();
        deps.clock = &clock;
        deps.store = store.get();
        deps.hotkeys = &hotkeys;
        deps.audio = &audio;
        deps.recognizer = &recognizer;
        deps.capture = capture.get();
        deps.media = &media;
        voice = std::make_unique<VoiceManager>(deps);
        voice->setUp();
        // Waiting here keeps that background work from overlapping with what a test does next.
        QThreadPool::globalInstance()->waitForDone(); // the set-up's sweep of recordings
        model = std::make_unique<InputBarModel>(store.get(), defaults.get(), &notifications);
        model->setVoice(voice.get());
        theme = std::make_unique<ThemeManager>(defaults.get(), &appearance);
        // Pinned to light because the tests compare item colours with PendroColors::light().
        theme->setMode(u"light"_s);

        engine.addImportPath(u"qrc:/"_s);
        // Both objects must be handed over before loadData: the QML declares them as required
        // properties, and a root object without them is not created.
        engine.setInitialProperties(
            {{u"theme"_s, QVariant::fromValue(theme.get())}, {u"model"_s, QVariant::fromValue(model.get())}});
        // The model is bound as w.model, through the window's id, because a plain "model" inside
        // InputBar would resolve to the bar's own property and bind it to itself.
        engine.loadData(
            "import QtQuick\nimport Pendro\n"
            "Window { id: w; visible: true; width: 760; height: 80; color: theme.colors.canvas\n"
            "  required property ThemeManager theme; Theme.manager: theme; required property InputBarModel model\n"
            "  InputBar { x: 20; y: 12; width: 720; model: w.model } }");
        // A QML error does not throw; it shows up as an empty list of root objects.
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Searches afresh on each call and gives null when no such item exists, which the second test
    // relies on to show that the thread is absent at rest.
    QQuickItem* item(const char* name) { return itemIn(window->contentItem(), QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so this order matters: the engine and its QML go
    // first, then the theme and models they bind to, then the voice engine, the store and the
    // defaults, and the temporary directory last.
    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromString(u"2024-05-02T12:00:00Z"_s, Qt::ISODate), QTimeZone::utc()};
    TimeTick tick{clock.now()};
    NotificationCenter notifications;
    AppearanceSource appearance;
    FakeHotkeySource hotkeys;
    FakeAudioInput audio;
    FakeSpeechRecognizer recognizer;
    FakeMediaPlayers media;
    std::unique_ptr<FakeCaptureWriter> capture;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<VoiceManager> voice;
    std::unique_ptr<InputBarModel> model;
    std::unique_ptr<ThemeManager> theme;
    QQmlApplicationEngine engine;
    // Owned by the engine as its root object; never delete it here.
    QQuickWindow* window = nullptr;
};

// A click on the microphone with no recognizer: the voice error takes the field's
// place in the error colour, as plain text, for as long as the engine keeps it set
// (4 s), and then the field, with what was typed, is back.
TEST_F(InputBarTest, TheVoiceErrorShowsInTheFieldsPlaceWhileItIsSet)
{
    QQuickItem* field = item("taskInput");
    QQuickItem* status = item("voiceStatus");
    QQuickItem* mic = item("micButton");
    ASSERT_TRUE(field && status && mic);
    field->setProperty("text", u"half typed"_s);
    EXPECT_FALSE(status->isVisible());

    ASSERT_TRUE(processEventsUntil([&] { return !QQuickTest::qIsPolishScheduled(window); })); // laid out
    // The click needs window coordinates, so the microphone's centre is mapped from the item to
    // the scene.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      mic->mapToScene(QPointF(mic->width() / 2, mic->height() / 2)).toPoint());
    ASSERT_TRUE(processEventsUntil([&] { return status->isVisible(); }));
    EXPECT_EQ(voice->phase(), VoiceManager::Phase::Idle);
    EXPECT_EQ(status->property("text").toString(), u"Speech recognizer not available");
    EXPECT_EQ(status->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(status->property("color").value<QColor>(), PendroColors::light().danger);
    // The field is hidden by opacity alone and stays in place, so its text survives the error.
    EXPECT_EQ(field->opacity(), 0);
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const char* mode : {"light", "dark"}) {
        theme->setMode(QString::fromLatin1(mode));
        QQuickTest::qWaitForPolish(window);
        window->grabWindow().save(
            QStringLiteral(PENDRO_SCREENSHOT_DIR "/input-voice-error-%1.png").arg(QLatin1String(mode)));
    }
    theme->setMode(u"light"_s);

    // Steps to the last millisecond before expiry and then over it: with 4 s, 3999 ms still shows
    // the error and 4000 ms clears it. The real time spent on screenshots does not count, as only
    // advance moves this clock.
    clock.advance(VoiceManager::errorVisibleFor - std::chrono::milliseconds(1));
    EXPECT_TRUE(status->isVisible()) << "still set";
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(processEventsUntil([&] { return !status->isVisible(); }));
    EXPECT_EQ(field->opacity(), 1);
    EXPECT_EQ(field->property("text").toString(), u"half typed");
}

} // namespace

namespace {

// While a command runs the leading mark is the voice pill's rippling thread, redrawn
// on its own clock, lying calm once the command is done; its status line is the
// live words, then the feedback.
TEST_F(InputBarTest, WhileACommandRunsTheMarkIsTheRipplingThreadCalmWhenDone)
{
    // Set after the fixture's setUp, so the engine has to notice the recognizer when listening
    // starts, not just at set-up.
    recognizer.available = true;
    EXPECT_FALSE(item("voiceThread")) << "no thread, and no clock, at rest";
    voice->toggleListening();
    ASSERT_EQ(voice->phase(), VoiceManager::Phase::Listening);
    // The cast gives null for a missing item and for one of another type, so the assertion below
    // covers both.
    auto* thread = qobject_cast<GoldenThread*>(item("voiceThread"));
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->size(), QSizeF(36, 18));
    EXPECT_FALSE(thread->calm());
    EXPECT_EQ(thread->color(), PendroColors::light().accent);
    ASSERT_TRUE(thread->pacer());
    EXPECT_TRUE(thread->pacer()->ticking());
    // The redraw rate is capped at 24 frames a second while listening and drops to 4 once the
    // thread is calm, as checked at the end.
    EXPECT_EQ(thread->pacer()->maxFps(), 24);
    EXPECT_EQ(item("voiceStatus")->property("text").toString(), u"Listening…");

    audio.feed(4096);
    ASSERT_TRUE(recognizer.live());
    recognizer.live()->say(u"start email"_s);
    ASSERT_TRUE(processEventsUntil([&] { return item("voiceStatus")->property("text").toString() == u"start email"; }));
    // the words cross-fade with the line before
    EXPECT_EQ(item("formerVoiceStatus")->property("text").toString(), u"Listening…");
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const char* mode : {"light", "dark"}) {
        theme->setMode(QString::fromLatin1(mode));
        // Grabbing before the former line has faded out would put two overlapping texts in the
        // picture.
        ASSERT_TRUE(processEventsUntil([&] { return item("formerVoiceStatus")->opacity() == 0; }));
        QQuickTest::qWaitForPolish(window);
        window->grabWindow().save(
            QStringLiteral(PENDRO_SCREENSHOT_DIR "/input-voice-listening-%1.png").arg(QLatin1String(mode)));
    }
    theme->setMode(u"light"_s);
    // The second toggle ends the command; Done is reached through the event loop, hence the wait.
    voice->toggleListening();
    ASSERT_TRUE(processEventsUntil([&] { return voice->phase() == VoiceManager::Phase::Done; }));
    // Looked up again in case the change of phase replaced the item, which would leave the earlier
    // pointer dangling.
    thread = qobject_cast<GoldenThread*>(item("voiceThread"));
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->calm());
    EXPECT_EQ(thread->pacer()->maxFps(), 4);
    EXPECT_EQ(item("voiceStatus")->property("text").toString(), voice->doneText());
}

} // namespace
