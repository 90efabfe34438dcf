#pragma once

#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/TimeTick.h"
#include "support/BackendTestEnv.h"
#include "support/EventLoop.h"
#include "support/FakeAudioInput.h"
#include "support/FakeCaptureWriter.h"
#include "support/FakeHotkeySource.h"
#include "support/FakeMediaPlayers.h"
#include "support/FakeSpeechRecognizer.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceCommand.h"
#include "voice/VoiceCommandLog.h"
#include "voice/VoiceManager.h"
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/VoiceParseService.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

struct RecordedCommands final : VoiceCommandLog
{
    void record(const VoiceCommandRecord& r) override { records.append(r); }
    QList<VoiceCommandRecord> records;
};

// A voice manager over a real store and defaults file, the fake backend (signed
// out unless a test signs in), and the fakes of the desktop's parts. Recordings
// are real files in `recordings`. A table test makes a fresh one per case.
class VoiceRig
{
public:
    using Phase = VoiceManager::Phase;
    static constexpr HotkeySource::Modifiers defaultKeys{PushToTalkHotkey::defaultBits};
    static constexpr qint64 longEnough = 4096; // frames of 16-bit mono: 8 KiB of recording

    VoiceRig()
    {
        QDir().mkpath(recordingsPath());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(QStringLiteral("defaults.sqlite")));
        dictionary = std::make_unique<DictionaryManager>(DictionaryManager::Dependencies{defaults.get(), &env.clock});
        AppStore::Dependencies storeDeps{defaults.get(), &env.clock, &tick};
        storeDeps.dictionary = dictionary.get();
        store = std::make_unique<AppStore>(storeDeps);
        parseService =
            std::make_unique<VoiceParseService>(VoiceParseService::Dependencies{&env.ctx, dictionary.get(), {}});
        capture = std::make_unique<FakeCaptureWriter>(recordingsPath());
    }

    // What the commands left running on the pool (a parse, the parser's warm-up)
    // uses this rig's parser and its provider: it ends before they go.
    ~VoiceRig()
    {
        manager.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    VoiceManager& makeManager(bool withBackend = true, bool withParser = true)
    {
        manager.reset();
        VoiceManager::Dependencies deps;
        deps.defaults = defaults.get();
        deps.clock = &env.clock;
        deps.store = store.get();
        deps.dictionary = dictionary.get();
        deps.hotkeys = &hotkeys;
        deps.audio = &audio;
        deps.recognizer = &recognizer;
        deps.capture = capture.get();
        deps.media = &media;
        if (withBackend) {
            deps.backend = &env.ctx;
            deps.parseService = parseService.get();
        }
        deps.localParser = withParser ? &parser : nullptr; // none: every on-device parse is unsure
        deps.log = &log;
        manager = std::make_unique<VoiceManager>(deps);
        manager->setUp();
        // The set-up's sweep and authorization answer are done before anything is spoken.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        return *manager;
    }

    QString recordingsPath() const { return dir.filePath(QStringLiteral("recordings")); }
    QStringList recordingsLeft() const { return QDir(recordingsPath()).entryList(QDir::Files); }

    void press(HotkeySource::Modifiers keys = defaultKeys)
    {
        hotkeys.hold(keys);
        QCoreApplication::processEvents();
    }
    void release() { press({}); }
    // Live words while held; `final` marks the recognizer's last result.
    void hear(const QString& text)
    {
        ASSERT_TRUE(recognizer.live());
        recognizer.live()->say(text);
        QCoreApplication::processEvents();
    }
    // One whole command: press, `frames` of audio, the live words, release.
    void speak(const QString& live, qint64 frames = longEnough)
    {
        press();
        audio.feed(frames);
        if (!live.isEmpty())
            hear(live);
        release();
    }
    void hotkeysHold(HotkeySource::Modifiers keys)
    {
        hotkeys.hold(keys);
        QCoreApplication::processEvents();
    }
    // Signed in, the upload held by the backend: the command stays in transcribing.
    void toTranscribing()
    {
        env.signIn();
        env.backend.script("POST", QStringLiteral("/voice/transcribe"), {FakeBackend::Reply::stall()});
        speak(QStringLiteral("start email"));
        ASSERT_TRUE(env.backend.waitForStalls(1));
    }
    // Signed in, unsure, the backend parse held: the transcript shows, not yet applied.
    void toDoneWithoutReset()
    {
        makeManager(true, false);
        env.signIn();
        env.backend.script("POST", QStringLiteral("/voice/parse"),
                           {FakeBackend::Reply::stall(), FakeBackend::Reply::stall()});
        speak(QStringLiteral("start email"));
        ASSERT_TRUE(waitForPhase(Phase::Done));
        ASSERT_FALSE(manager->resetPending());
    }
    // Signed out: the preview is the transcript and the command is applied.
    void toDoneWithReset()
    {
        speak(QStringLiteral("start email"));
        ASSERT_TRUE(waitForFeedback());
        ASSERT_EQ(manager->phase(), Phase::Done);
    }
    // The live recognizer's last pass keeps the command waiting until `limit` after
    // the release and not a moment longer; then the words heard so far decide.
    void expectLiveCutAt(std::chrono::milliseconds limit, const QString& heard)
    {
        const auto live = recognizer.live();
        env.clock.advance(limit - std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
        EXPECT_EQ(manager->phase(), Phase::Transcribing);
        EXPECT_FALSE(live->cancelled);
        env.clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(waitForFeedback());
        EXPECT_TRUE(live->cancelled);
        EXPECT_EQ(manager->transcript(), heard);
    }
    bool waitForPhase(Phase phase)
    {
        return processEventsUntil([&] { return manager->phase() == phase; });
    }
    // Waits until the command has been applied and its reset armed.
    bool waitForFeedback()
    {
        return processEventsUntil([&] { return manager->resetPending(); });
    }

    QTemporaryDir dir;
    BackendTestEnv env;
    TimeTick tick{QDateTime::fromString(QStringLiteral("2025-03-04T09:00:00Z"), Qt::ISODate)};
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<DictionaryManager> dictionary;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<VoiceParseService> parseService;
    // The parser works as without a sentence embedding; the count tells when it asked for one.
    std::atomic<int> embeddingsAsked{0};
    LocalVoiceParser parser{[this] {
        ++embeddingsAsked;
        return std::unique_ptr<SentenceEmbedding>();
    }};
    FakeHotkeySource hotkeys;
    FakeAudioInput audio;
    FakeSpeechRecognizer recognizer;
    std::unique_ptr<FakeCaptureWriter> capture;
    FakeMediaPlayers media;
    RecordedCommands log;
    std::unique_ptr<VoiceManager> manager;
};

class VoiceFixture : public ::testing::Test, public VoiceRig
{};
