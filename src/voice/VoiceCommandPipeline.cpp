#include "voice/VoiceCommand.h"

#include "platform/CaptureWriter.h"
#include "voice/SpacedDashes.h"
#include "voice/VoiceCommandParts.h"
#include "voice/VoiceContext.h"
#include "voice/WhisperService.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString transcribingText = u"Transcribing…"_s;

// The server's transcript, trimmed, or nothing: the preview then stands in. Its
// failures are never shown.
QCoro::Task<QString> upload(const BackendContext* ctx, std::optional<QString> recording, QString prompt,
                            std::function<void(const QString&)> handleUnauthorized)
{
    if (!recording || !ctx)
        co_return QString();
    const WhisperService::Result result =
        co_await WhisperService::transcribe(*ctx, *recording, prompt, std::move(handleUnauthorized));
    co_return result ? result.value().trimmed() : QString();
}

} // namespace

void VoiceCommand::release()
{
    if (m_stage != Stage::Listening)
        return;
    m_stage = Stage::Releasing;
    const VoiceDependencies& deps = m_context.deps();
    m_preview = m_transcript.trimmed();
    m_heldMs = m_listenStart.msecsTo(deps.clock->now());
    m_heardUsAtRelease = m_heardUs ? m_heardUs->load() : 0;
    for (Clock::TimerId* timer : {&m_capTimer, &m_restartTimer}) {
        if (*timer)
            deps.clock->cancel(*timer);
        *timer = 0;
    }
    m_captureTap.reset();
    // The recording and the recognition are not stopped: both go on taking the audio
    // still on its way, and the recognition is to finish what it heard.
    if (m_recognition) {
        m_liveFinish = std::make_shared<LiveFinish>();
        m_liveFinish->text = m_preview;
        m_liveFinish->recognition = std::exchange(m_recognition, nullptr);
        m_liveFinish->deadline = deps.clock->now().addMSecs(releasedWaitCap.count());
        m_liveFinish->promise.start();
        m_livePreview = m_liveFinish->promise.future();
    }
    if (!m_ownsAudio) {
        takeReleasedAudio();
        return;
    }

    // The sound server may still hold audio of the press (a first stream gets its
    // audio seconds late): the input stops once all of it is in.
    auto drained = std::make_shared<std::atomic<bool>>(false);
    QPointer<VoiceCommand> self(this);
    deps.audio->finish(releaseAudioLimit, [self, drained] {
        *drained = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self && self->m_stage == Stage::Releasing)
                    self->takeReleasedAudio();
            },
            Qt::QueuedConnection);
    });
    if (*drained) {
        takeReleasedAudio();
        return;
    }
    Q_EMIT transcribing(m_preview.isEmpty() ? transcribingText : m_preview);
}

void VoiceCommand::takeReleasedAudio()
{
    const VoiceDependencies& deps = m_context.deps();
    m_ownsAudio = false; // the input has stopped by itself
    // The recognizer's last pass goes first: the recording and the prompt are made
    // while it runs.
    if (m_liveFinish && !m_liveFinish->finished) {
        // The audio that came in after the release reaches the recognizer at once, in
        // a burst: it gets that much longer to work through it.
        const qint64 lateMs = m_heardUs ? std::max<qint64>(0, *m_heardUs - m_heardUsAtRelease) / 1000 : 0;
        armLiveFinish(liveFinishLimit + std::chrono::milliseconds(lateMs));
        m_liveFinish->recognition->endAudio();
    }
    const bool captured = bool(m_capture);
    if (m_capture) {
        m_capture->finalise();
        const QString path = m_capture->path();
        m_size = CaptureWriter::fileSize(path);
        // Held until the file has been read and deleted: while it lives, its lock
        // keeps the sweep of leftovers away from the file.
        if (m_size && *m_size >= smallestRecording) {
            m_recording = path;
        } else {
            CaptureWriter::removeRecording(path);
            m_capture.reset();
        }
    }

    // Words the recognizer said while the last audio came in count as the preview.
    const QString heard = m_liveFinish ? m_liveFinish->text : m_preview;
    if (heard.isEmpty() && !m_recording) {
        finishLive();
        resumeMedia();
        // Held long enough to speak, yet the microphone gave next to nothing.
        if (captured && m_heldMs >= recordingExpectedAfter.count())
            end(microphoneStoppedText);
        else
            end();
        return;
    }
    m_stage = Stage::Transcribing;
    Q_EMIT transcribing(heard.isEmpty() ? transcribingText : heard);
    m_transcribeStart = deps.clock->now();
    m_prompt = m_context.transcriptionPrompt();
    transcribe(); // runs on by itself; nothing waits for it
}

// When its time is up while it has got on with the audio since (a slow recognizer,
// a busy machine), it gets another while, also for its last pass once the audio is
// all decoded: what it has heard is the command. One that makes no progress is not
// waited for, nor one that still gets on at the cap.
void VoiceCommand::armLiveFinish(std::chrono::milliseconds limit)
{
    Clock* clock = m_context.deps().clock;
    LiveFinish& finish = *m_liveFinish;
    finish.undecoded = finish.recognition->undecoded();
    const auto untilCap = std::chrono::milliseconds(std::max<qint64>(0, clock->now().msecsTo(finish.deadline)));
    finish.timer = clock->schedule(std::min(limit, untilCap), this, [this, clock] {
        LiveFinish& finish = *m_liveFinish;
        finish.timer = 0;
        const std::chrono::microseconds left =
            finish.recognition ? finish.recognition->undecoded() : std::chrono::microseconds{};
        if (left < finish.undecoded && clock->now() < finish.deadline)
            armLiveFinish(liveFinishLimit);
        else
            finishLive();
    });
}

void VoiceCommand::takeLastWords(const std::optional<SpeechRecognizer::Result>& result,
                                 const std::optional<SpeechRecognizer::Error>& error)
{
    if (!m_liveFinish || m_liveFinish->finished)
        return;
    if (result && !result->text.trimmed().isEmpty())
        m_liveFinish->text = joinSpacedDashes(result->text).trimmed();
    // Having heard it all, the recognizer found no words (noise, a cough, a filler):
    // what its partial results guessed on the way is no command.
    if (error && error->kind == SpeechRecognizer::Error::Kind::NoSpeech)
        m_liveFinish->text.clear();
    if (error || (result && result->isFinal))
        finishLive();
}

void VoiceCommand::finishLive()
{
    if (!m_liveFinish || m_liveFinish->finished)
        return;
    LiveFinish& finish = *m_liveFinish;
    finish.finished = true;
    if (finish.timer)
        m_context.deps().clock->cancel(finish.timer);
    finish.timer = 0;
    // Whatever it has not said yet is not waited for.
    finish.recognition->cancel();
    finish.recognition.reset();
    finish.promise.addResult(finish.text);
    finish.promise.finish();
}

QCoro::Task<> VoiceCommand::transcribe()
{
    QPointer<VoiceCommand> self(this);
    const VoiceDependencies& deps = m_context.deps();
    QCoro::Task<QString> uploading = upload(deps.backend, m_recording, m_prompt, deps.handleUnauthorized);
    if (m_livePreview) {
        const QString lastWords = co_await *m_livePreview;
        if (!self)
            co_return;
        m_preview = lastWords;
        if (!m_preview.isEmpty() && m_stage == Stage::Transcribing)
            Q_EMIT feedback(m_preview);
    }

    std::shared_ptr<Speculation> speculative;
    if (!m_preview.isEmpty() && m_context.token() && deps.parseService) {
        const LocalVoiceParser::ParseResult local = co_await runLocalParser(m_preview);
        if (!self)
            co_return;
        if (local.confidence < IntentRules::confidenceThreshold)
            speculative = std::make_shared<Speculation>(deps.parseService->parse(m_preview, m_context.taskRefs()));
    }

    QString text = joinSpacedDashes(co_await std::move(uploading));
    if (!self)
        co_return;
    if (text.isEmpty())
        text = m_preview;
    // Abandoned meanwhile: it has cleaned up after itself.
    const auto abandoned = [&] {
        if (m_stage == Stage::Transcribing)
            return false;
        if (speculative)
            speculative->cancel();
        return true;
    };
    if (abandoned())
        co_return;
    if (text.isEmpty() && m_recording) {
        Q_EMIT feedback(transcribingText);
        text = joinSpacedDashes(co_await transcribeCapturedFile(*m_recording));
        if (!self || abandoned())
            co_return;
    }

    const qint64 transcribeMs = m_transcribeStart.msecsTo(deps.clock->now());
    removeRecording();
    if (text.isEmpty()) {
        if (speculative)
            speculative->cancel();
        resumeMedia();
        end();
        co_return;
    }

    m_stage = Stage::Deciding;
    Q_EMIT accepted(text);
    const QDateTime resolutionStart = deps.clock->now();
    const IntentResolution resolution = co_await resolveIntent(text, speculative, m_preview);
    if (!self)
        co_return;
    complete(text, resolution, resolutionStart, transcribeMs);
}

QCoro::Task<QString> VoiceCommand::transcribeCapturedFile(QString path)
{
    SpeechRecognizer* recognizer = m_context.deps().recognizer;
    if (!recognizer->isAvailable())
        co_return QString();

    struct Answer
    {
        bool answered = false;
        QPromise<QString> promise;
        std::shared_ptr<SpeechRecognizer::Recognition> recognition;
        Clock::TimerId timer = 0;
    };
    auto answer = std::make_shared<Answer>();
    QFuture<QString> future = answer->promise.future();
    answer->promise.start();
    Clock* clock = m_context.deps().clock;
    // Only the first answer counts: a final result, an error, or the time limit.
    const auto give = [answer, clock](const QString& text) {
        if (answer->answered)
            return;
        answer->answered = true;
        if (answer->timer)
            clock->cancel(answer->timer);
        answer->promise.addResult(text);
        answer->promise.finish();
    };
    answer->timer = clock->schedule(fileRecognitionLimit, this, [answer, give] {
        answer->timer = 0;
        if (answer->recognition)
            answer->recognition->cancel();
        give(QString());
    });
    answer->recognition = recognizer->recognizeFile(
        path, m_context.contextualStrings(), recognizer->supportsOnDeviceRecognition(),
        [give](std::optional<SpeechRecognizer::Result> result, std::optional<SpeechRecognizer::Error> error) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [give, result, error] {
                    if (error)
                        give(QString());
                    else if (result && result->isFinal)
                        give(result->text);
                },
                Qt::QueuedConnection);
        });
    if (!answer->recognition)
        give(QString());
    const QString text = co_await future;
    co_return text;
}
