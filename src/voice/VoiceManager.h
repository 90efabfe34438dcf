#pragma once

#include "platform/AudioInput.h"
#include "platform/CaptureWriter.h"
#include "platform/Clock.h"
#include "platform/HotkeySource.h"
#include "platform/SpeechRecognizer.h"
#include "voice/IntentResolution.h"

#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppStore;
class QThreadPool;
class DictionaryManager;
class LocalVoiceParser;
class MediaPlayers;
class UserDefaults;
class VoiceCommandLog;
class VoiceParseService;
struct BackendContext;

// The engine of voice commands: hold the hotkey, speak, release, and the command
// is applied. It owns the voice phase and the texts the views show; the desktop's
// parts (hotkey, microphone, recognizer, recording, media players) come in behind
// their interfaces, and any of them may be missing (voice is then unavailable).
// Lives on the main thread; callbacks of an earlier listening are told apart by
// `audioGeneration` and dropped.
class VoiceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(QString doneText READ doneText NOTIFY doneTextChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool hotkeySuspended READ hotkeySuspended WRITE setHotkeySuspended NOTIFY hotkeySuspendedChanged)

public:
    enum class Phase { Idle, Listening, Transcribing, Done };
    Q_ENUM(Phase)

    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
        // Not owned; may go away first.
        QPointer<AppStore> store;
        QPointer<DictionaryManager> dictionary;
        // The desktop's parts; missing ones make voice unavailable.
        HotkeySource* hotkeys = nullptr;
        AudioInput* audio = nullptr;
        SpeechRecognizer* recognizer = nullptr;
        CaptureWriter* capture = nullptr;
        MediaPlayers* media = nullptr;
        // Backend (the token, transcription, backend parse); absent: signed out.
        const BackendContext* backend = nullptr;
        VoiceParseService* parseService = nullptr;
        std::function<void(const QString& sentToken)> handleUnauthorized;
        // Created once by the composition root; absent: every parse is empty.
        const LocalVoiceParser* localParser = nullptr;
        VoiceCommandLog* log = nullptr;
        // Background work (parses, the sweep of recordings); Qt's global pool when absent.
        QThreadPool* workers = nullptr;
    };

    static constexpr std::chrono::milliseconds errorVisibleFor{4000};
    static constexpr std::chrono::milliseconds listenCap{60000};
    static constexpr std::chrono::milliseconds restartDelay{1000};
    static constexpr std::chrono::milliseconds fileRecognitionLimit{8000};
    // How long a released command waits for the live recognizer's last words.
    static constexpr std::chrono::milliseconds liveFinishLimit{2000};
    static constexpr std::chrono::milliseconds doneVisibleFor{2000};
    static constexpr qint64 smallestRecording = 4096;
    // How long a released command waits for the microphone's audio up to the release.
    static constexpr std::chrono::milliseconds releaseAudioLimit{3000};
    // However long the audio takes and however the recognizer gets on, a released
    // command goes on at the latest this long after the release, with the words
    // heard by then: 8 s is the longest a user waits between letting go of the key
    // and the transcription of the command.
    static constexpr std::chrono::milliseconds releasedWaitCap{8000};
    // A press held this long brings a recording; one without is a microphone fault.
    static constexpr std::chrono::milliseconds recordingExpectedAfter{1000};
    static inline const QString microphoneStoppedText = QStringLiteral("Microphone stopped. Try again.");

    explicit VoiceManager(Dependencies deps, QObject* parent = nullptr);
    ~VoiceManager() override;

    Phase phase() const { return m_phase; }
    QString transcript() const { return m_transcript; }
    QString doneText() const { return m_doneText; }
    std::optional<QString> error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool enabled() const { return m_enabled; }
    bool hotkeySuspended() const { return m_hotkeySuspended; }
    bool holdingHotkey() const { return m_holdingHotkey; }
    qint64 audioGeneration() const { return m_audioGeneration; }
    bool isSetUp() const { return m_setUp; }
    bool resetPending() const { return m_doneTimer != 0; }

    void setUp();
    void tearDown();
    void setEnabled(bool on);
    void setHotkeySuspended(bool on);
    Q_INVOKABLE void cancelListening();
    Q_INVOKABLE void toggleListening();
    void handleModifiersChanged(HotkeySource::Modifiers held);
    void setHeld(bool held);

    void startListening();
    void stopListening();

    // The phrases recognition should favour: personal terms, the active project's
    // terms, then the listed tasks' titles.
    QStringList contextualStrings() const;
    QString transcriptionPrompt() const;
    QList<LocalVoiceParser::TaskInfo> taskInfos() const;
    QList<VoiceParseService::TaskRef> taskRefs() const;
    // The published transcript (the live words, then the final ones).
    void setTranscript(const QString& text);
    // Applies an intent to the store and writes the feedback; returns what was applied.
    VoiceParseService::VoiceIntent applyIntent(const VoiceParseService::VoiceIntent& intent);

Q_SIGNALS:
    void phaseChanged();
    void transcriptChanged();
    void doneTextChanged();
    void errorChanged();
    void enabledChanged();
    void hotkeySuspendedChanged();

private:
    class Speculation;
    struct Command;
    struct LiveFinish;

    void setPhase(Phase phase);
    void setDoneText(const QString& text);
    void setError(std::optional<QString> error);
    void scheduleErrorClear();
    QThreadPool* workers() const;

    std::optional<QString> token() const;
    void resumeMedia();
    void cancelPendingReset();

    void installTap();
    // What the microphone's chunks feed: the live recognition, the capture file, and
    // the count of audio heard.
    AudioInput::ChunkSink tapSink() const;
    void schedulePrepare();
    void prepareRecognizer();
    void handleRecognitionResult(std::optional<SpeechRecognizer::Result> result,
                                 std::optional<SpeechRecognizer::Error> error, qint64 generation);
    void restartRecognition();
    void fail(const QString& message);
    void stopAudio();
    // A released listening once its audio is all in: the recording is sized and the
    // command goes on to the pipeline, or ends.
    void takeReleasedAudio(Command command);
    void dropReleasedAudio(Command& command);

    // "ticket - 42" as recognizers write it becomes "ticket-42".
    static QString joinSpacedDashes(const QString& text);
    void finishLive(std::shared_ptr<LiveFinish> finish);
    void armLiveFinish(std::shared_ptr<LiveFinish> finish, std::chrono::milliseconds limit);
    // A released command's recognition, saying its last words.
    void takeLastWords(const std::optional<SpeechRecognizer::Result>& result,
                       const std::optional<SpeechRecognizer::Error>& error, qint64 generation);
    QCoro::Task<> processCommand(Command command);
    QCoro::Task<QString> transcribeCapturedFile(QString path);
    QCoro::Task<LocalVoiceParser::ParseResult> runLocalParser(QString transcript);
    QCoro::Task<IntentResolution> resolveIntent(QString transcript, std::shared_ptr<Speculation> speculative,
                                                QString preview);
    void completeCommand(const QString& text, const IntentResolution& resolution, const QDateTime& resolutionStart,
                         qint64 transcribeMs, std::optional<qint64> audioBytes, bool didPause);
    bool isStale(qint64 generation) const;
    void finishReset(qint64 generation);

    Dependencies m_deps;
    Phase m_phase = Phase::Idle;
    QString m_transcript;
    QString m_doneText;
    std::optional<QString> m_error;
    Clock::TimerId m_errorTimer = 0;

    std::shared_ptr<SpeechRecognizer::LiveRecognition> m_recognition;
    // The live recognition of the last released command, still saying its last words.
    std::shared_ptr<LiveFinish> m_liveFinish;
    std::shared_ptr<CaptureRecording> m_capture;
    // Hands the microphone's chunks to the capture file, and keeps those that come
    // before the file is there.
    struct CaptureTap;
    std::shared_ptr<CaptureTap> m_captureTap;
    bool m_audioRunning = false;
    // Released, its last audio still coming in from the sound server.
    bool m_audioFinishing = false;
    QDateTime m_listenStart;
    // Microseconds of audio the current listening has heard.
    std::shared_ptr<std::atomic<qint64>> m_heardUs;
    Clock::TimerId m_listenCapTimer = 0;
    Clock::TimerId m_restartTimer = 0;
    bool m_isRestartingRecognition = false;
    bool m_isTransitioning = false;
    bool m_holdingHotkey = false;
    bool m_setUp = false;
    bool m_authorized = false;
    bool m_parserWarmed = false;
    qint64 m_audioGeneration = 0;

    // The pending return from done to idle, and the command it belongs to.
    Clock::TimerId m_doneTimer = 0;
    qint64 m_doneGeneration = -1;

    bool m_didPauseMedia = false;
    bool m_pendingMediaResume = false;
    bool m_hotkeySuspended = false;
    bool m_enabled = true;

    // The contextual strings the recognizer was last readied for.
    std::optional<QStringList> m_preparedStrings;
    bool m_preparePosted = false;
};
