#pragma once

#include "platform/AudioInput.h"
#include "platform/Clock.h"
#include "platform/SpeechRecognizer.h"
#include "voice/IntentResolution.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CaptureRecording;
class VoiceContext;

// One voice command, from the press of the hotkey to its outcome: it owns its
// listening (microphone, live recognition, recording), its timers and the media it
// paused, then transcribes, decides and applies what was said. Its callbacks die
// with it, so an abandoned command never touches a newer one. It tells its
// progress by signals and knows nothing of who shows it.
class VoiceCommand : public QObject
{
    Q_OBJECT

public:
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

    // `hotkeyHeld` tells whether the hotkey is down right now.
    VoiceCommand(const VoiceContext& context, std::function<bool()> hotkeyHeld, QObject* parent = nullptr);
    ~VoiceCommand() override;

    // Opens the microphone and starts listening; the error text when it cannot.
    std::optional<QString> start();
    // The end of listening: what was heard goes on to be transcribed, or the command ends.
    void release();
    // Drops the command at once: the audio stops, its recording goes and paused media
    // plays again. A command being decided is still applied, unseen, then goes.
    void abandon();
    // Applied, its feedback showing until it ends by itself.
    bool showsOutcome() const { return m_stage == Stage::Showing; }

Q_SIGNALS:
    // The live words while listening.
    void heard(const QString& transcript);
    // Released with something to transcribe; `feedback` is what to show meanwhile.
    void transcribing(const QString& feedback);
    void feedback(const QString& text);
    // The final words, being decided and applied.
    void accepted(const QString& transcript);
    // Over, with nothing left to show (and what went wrong, when something did).
    void ended(const std::optional<QString>& error);
    // The listening broke down.
    void failed(const QString& message);

private:
    enum class Stage { Starting, Listening, Releasing, Transcribing, Deciding, Showing, Over };
    class Speculation;
    struct LiveFinish;
    struct CaptureTap;

    void startRecognition();
    // What the microphone's chunks feed: the live recognition, the capture file, and
    // the count of audio heard.
    AudioInput::ChunkSink tapSink() const;
    void handleRecognitionResult(const std::optional<SpeechRecognizer::Result>& result,
                                 const std::optional<SpeechRecognizer::Error>& error);
    void restartRecognition();
    void fail(const QString& message);
    void stopAudio();
    void removeRecording();
    void resumeMedia();
    void end(const std::optional<QString>& error = std::nullopt);

    // Once the audio up to the release is all in: the recording is sized and the
    // command goes on to be transcribed, or ends.
    void takeReleasedAudio();
    void armLiveFinish(std::chrono::milliseconds limit);
    // The released recognition, saying its last words.
    void takeLastWords(const std::optional<SpeechRecognizer::Result>& result,
                       const std::optional<SpeechRecognizer::Error>& error);
    void finishLive();
    QCoro::Task<> transcribe();
    QCoro::Task<QString> transcribeCapturedFile(QString path);
    QCoro::Task<LocalVoiceParser::ParseResult> runLocalParser(QString transcript);
    QCoro::Task<IntentResolution> resolveIntent(QString transcript, std::shared_ptr<Speculation> speculative,
                                                QString preview);
    void complete(const QString& text, const IntentResolution& resolution, const QDateTime& resolutionStart,
                  qint64 transcribeMs);

    const VoiceContext& m_context;
    std::function<bool()> m_hotkeyHeld;
    Stage m_stage = Stage::Starting;
    // The newest live words.
    QString m_transcript;

    std::shared_ptr<SpeechRecognizer::LiveRecognition> m_recognition;
    std::shared_ptr<CaptureRecording> m_capture;
    std::shared_ptr<CaptureTap> m_captureTap;
    // The microphone runs for this command (also while its last audio comes in).
    bool m_ownsAudio = false;
    // Media this command paused, owed exactly one resume.
    bool m_mediaPaused = false;
    QDateTime m_listenStart;
    // Microseconds of audio this command has heard.
    std::shared_ptr<std::atomic<qint64>> m_heardUs;
    Clock::TimerId m_capTimer = 0;
    Clock::TimerId m_restartTimer = 0;
    Clock::TimerId m_resetTimer = 0;

    // Taken at the release.
    QString m_preview;
    qint64 m_heldMs = 0;
    qint64 m_heardUsAtRelease = 0;
    std::shared_ptr<LiveFinish> m_liveFinish;
    std::optional<QFuture<QString>> m_livePreview;
    // The recording, kept only when large enough, and its size.
    std::optional<QString> m_recording;
    std::optional<qint64> m_size;
    QString m_prompt;
    QDateTime m_transcribeStart;
};
