#include "voice/VoiceManager.h"

#include "platform/SettingsKeys.h"
#include "net/BackendContext.h"
#include "platform/MediaPlayers.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/TaskPicks.h"
#include "voice/TranscriptionPrompt.h"
#include "voice/WhisperService.h"
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/VoiceParseService.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>
#include <QCoro/QCoroFuture>

#include <atomic>
#include <utility>

using namespace Qt::StringLiterals;

// What a finished listening hands to the pipeline, all taken when it stopped.
struct VoiceManager::Command
{
    std::optional<QString> recording; // kept only when large enough
    // Held until the file has been read and deleted: while it lives, its lock keeps
    // the sweep of leftovers away from the file.
    std::shared_ptr<CaptureRecording> capture;
    std::optional<qint64> size;
    QString preview;
    // The live recognizer's last words, when it was still listening at the release.
    std::optional<QFuture<QString>> livePreview;
    QString prompt;
    qint64 generation = 0;
    bool didPause = false;
    QDateTime start;
    // The live recognition still listening, saying its last words.
    std::shared_ptr<LiveFinish> live;
    // How long the key was held, and the audio heard by the release (microseconds)
    // out of all the listening hears.
    qint64 heldMs = 0;
    std::shared_ptr<std::atomic<qint64>> heardUs;
    qint64 heardUsAtRelease = 0;
};

// The live recognition of a released command. Ours can be behind the microphone
// (its model loads at the first press; the machine may be busy), so it is given the
// rest of the audio and a short while for its final result instead of being
// cancelled: otherwise the end of the command would be cut off. The newest words
// stand when the time is up.
struct VoiceManager::LiveFinish
{
    qint64 generation = 0;
    QString text;
    std::shared_ptr<SpeechRecognizer::LiveRecognition> recognition;
    QPromise<QString> promise;
    Clock::TimerId timer = 0;
    bool finished = false;
    // What it had still to decode when its time last started.
    std::chrono::microseconds undecoded{};
    // The release and `releasedWaitCap`: no more time is given past it.
    QDateTime deadline;
};

// The backend parse of the live preview, asked while the recording uploads.
// Cancelling only means its answer will not be used.
class VoiceManager::Speculation
{
public:
    explicit Speculation(QCoro::Task<VoiceParseService::Result> request) : m_request(std::move(request)) {}

    void cancel() { m_cancelled = true; }
    QCoro::Task<std::optional<VoiceParseService::VoiceIntent>> answer()
    {
        const VoiceParseService::Result result = co_await std::move(m_request);
        if (m_cancelled || !result)
            co_return std::nullopt;
        co_return result.value();
    }

private:
    QCoro::Task<VoiceParseService::Result> m_request;
    bool m_cancelled = false;
};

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

qint64 millisecondsBetween(const QDateTime& from, const QDateTime& to)
{
    return from.msecsTo(to);
}

} // namespace

// ---- stopping ----

void VoiceManager::stopListening()
{
    if (m_isTransitioning)
        return;
    m_isTransitioning = true;
    const auto done = qScopeGuard([this] { m_isTransitioning = false; });

    Command command;
    command.preview = m_transcript.trimmed();
    command.didPause = std::exchange(m_didPauseMedia, false);
    // Kept from stopAudio, which would delete the file and cancel the recognition:
    // both go on taking the audio still on its way, and the recognition is to
    // finish what it heard.
    command.capture = std::exchange(m_capture, nullptr);
    std::shared_ptr<SpeechRecognizer::LiveRecognition> live = std::exchange(m_recognition, nullptr);
    const qint64 liveGeneration = m_audioGeneration;
    command.heldMs = m_listenStart.msecsTo(m_deps.clock->now());
    command.heardUs = m_heardUs;
    command.heardUsAtRelease = m_heardUs ? m_heardUs->load() : 0;
    const bool audioRan = std::exchange(m_audioRunning, false);
    stopAudio();
    command.generation = m_audioGeneration;
    if (live) {
        auto finish = std::make_shared<LiveFinish>();
        finish->generation = liveGeneration;
        finish->text = command.preview;
        finish->recognition = live;
        finish->deadline = m_deps.clock->now().addMSecs(releasedWaitCap.count());
        finish->promise.start();
        command.livePreview = finish->promise.future();
        command.live = finish;
        m_liveFinish = finish;
    }
    if (!audioRan || !m_deps.audio) {
        takeReleasedAudio(std::move(command));
        return;
    }

    // The sound server may still hold audio of the press (a first stream gets its
    // audio seconds late): the input stops once all of it is in.
    auto pending = std::make_shared<std::optional<Command>>(std::move(command));
    auto drained = std::make_shared<std::atomic<bool>>(false);
    QPointer<VoiceManager> self(this);
    m_audioFinishing = true;
    m_deps.audio->finish(releaseAudioLimit, [self, pending, drained] {
        *drained = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, pending] {
            if (!*pending)
                return; // taken at once
            Command command = std::move(**pending);
            pending->reset();
            if (!self) {
                if (command.capture) {
                    command.capture->finalise();
                    CaptureWriter::removeRecording(command.capture->path());
                }
                return;
            }
            if (self->isStale(command.generation))
                self->dropReleasedAudio(command);
            else
                self->takeReleasedAudio(std::move(command));
        }, Qt::QueuedConnection);
    });
    if (*drained) {
        Command command = std::move(**pending);
        pending->reset();
        takeReleasedAudio(std::move(command));
        return;
    }
    setDoneText(pending->value().preview.isEmpty() ? transcribingText : pending->value().preview);
    setPhase(Phase::Transcribing);
}

// A released command abandoned before its audio was in.
void VoiceManager::dropReleasedAudio(Command& command)
{
    if (command.capture) {
        command.capture->finalise();
        CaptureWriter::removeRecording(command.capture->path());
        command.capture.reset();
    }
    if (command.live)
        finishLive(command.live);
    if (command.didPause)
        resumeMedia();
}

void VoiceManager::takeReleasedAudio(Command command)
{
    m_audioFinishing = false;
    // The recognizer's last pass goes first: the recording and the prompt are made
    // while it runs.
    if (command.live && !command.live->finished) {
        // The audio that came in after the release reaches the recognizer at once, in
        // a burst: it gets that much longer to work through it.
        const qint64 lateMs =
            command.heardUs ? std::max<qint64>(0, *command.heardUs - command.heardUsAtRelease) / 1000 : 0;
        armLiveFinish(command.live, liveFinishLimit + std::chrono::milliseconds(lateMs));
        command.live->recognition->endAudio();
    }
    std::shared_ptr<CaptureRecording> capture = std::move(command.capture);
    const bool captured = bool(capture);
    if (capture) {
        capture->finalise();
        const QString path = capture->path();
        command.size = CaptureWriter::fileSize(path);
        if (command.size && *command.size >= smallestRecording) {
            command.recording = path;
            command.capture = std::move(capture);
        } else {
            CaptureWriter::removeRecording(path);
        }
    }

    // Words the recognizer said while the last audio came in count as the preview.
    const QString heard = command.live ? command.live->text : command.preview;
    if (heard.isEmpty() && !command.recording) {
        if (command.live)
            finishLive(command.live);
        setPhase(Phase::Idle);
        setTranscript({});
        if (!m_doneText.isEmpty())
            setDoneText({});
        if (command.didPause)
            resumeMedia();
        // Held long enough to speak, yet the microphone gave next to nothing.
        if (captured && command.heldMs >= recordingExpectedAfter.count())
            setError(microphoneStoppedText);
        return;
    }
    setDoneText(heard.isEmpty() ? transcribingText : heard);
    if (m_phase != Phase::Transcribing)
        setPhase(Phase::Transcribing);

    command.start = m_deps.clock->now();
    command.prompt = transcriptionPrompt();
    processCommand(std::move(command)); // runs on by itself; nothing waits for it
}

// When its time is up while it has got on with the audio since (a slow recognizer,
// a busy machine), it gets another while, also for its last pass once the audio is
// all decoded: what it has heard is the command. One that makes no progress is not
// waited for, nor one that still gets on at the cap.
void VoiceManager::armLiveFinish(std::shared_ptr<LiveFinish> finish, std::chrono::milliseconds limit)
{
    finish->undecoded = finish->recognition->undecoded();
    const auto untilCap = std::chrono::milliseconds(std::max<qint64>(0, m_deps.clock->now().msecsTo(finish->deadline)));
    finish->timer = m_deps.clock->schedule(std::min(limit, untilCap), this, [this, weak = std::weak_ptr(finish)] {
        const auto finish = weak.lock();
        if (!finish)
            return;
        finish->timer = 0;
        const std::chrono::microseconds left = finish->recognition ? finish->recognition->undecoded()
                                                                   : std::chrono::microseconds{};
        if (left < finish->undecoded && m_deps.clock->now() < finish->deadline)
            armLiveFinish(finish, liveFinishLimit);
        else
            finishLive(finish);
    });
}

void VoiceManager::takeLastWords(const std::optional<SpeechRecognizer::Result>& result,
                                 const std::optional<SpeechRecognizer::Error>& error, qint64 generation)
{
    if (!m_liveFinish || m_liveFinish->generation != generation)
        return;
    if (result && !result->text.trimmed().isEmpty())
        m_liveFinish->text = joinSpacedDashes(result->text).trimmed();
    // Having heard it all, the recognizer found no words (noise, a cough, a filler):
    // what its partial results guessed on the way is no command.
    if (error && error->kind == SpeechRecognizer::Error::Kind::NoSpeech)
        m_liveFinish->text.clear();
    if (error || (result && result->isFinal))
        finishLive(m_liveFinish);
}

void VoiceManager::finishLive(std::shared_ptr<LiveFinish> finish)
{
    if (m_liveFinish == finish)
        m_liveFinish.reset();
    if (finish->finished)
        return;
    finish->finished = true;
    if (finish->timer)
        m_deps.clock->cancel(finish->timer);
    finish->timer = 0;
    // Whatever it has not said yet is not waited for.
    finish->recognition->cancel();
    finish->recognition.reset();
    finish->promise.addResult(finish->text);
    finish->promise.finish();
}

bool VoiceManager::isStale(qint64 generation) const
{
    return m_phase != Phase::Transcribing || m_audioGeneration != generation;
}

QCoro::Task<> VoiceManager::processCommand(Command command)
{
    QPointer<VoiceManager> self(this);
    // However the pipeline ends, no recording of this command remains.
    const auto removeRecording = qScopeGuard([&command] {
        if (command.recording)
            CaptureWriter::removeRecording(*command.recording);
        command.capture.reset();
    });
    QCoro::Task<QString> uploading = upload(m_deps.backend, command.recording, command.prompt, m_deps.handleUnauthorized);
    if (command.livePreview) {
        command.preview = co_await *command.livePreview;
        if (!self)
            co_return;
        if (!command.preview.isEmpty() && !isStale(command.generation))
            setDoneText(command.preview);
    }

    std::shared_ptr<Speculation> speculative;
    if (!command.preview.isEmpty() && token() && m_deps.parseService) {
        const LocalVoiceParser::ParseResult local = co_await runLocalParser(command.preview);
        if (!self)
            co_return;
        if (local.confidence < IntentRules::confidenceThreshold)
            speculative = std::make_shared<Speculation>(m_deps.parseService->parse(command.preview, taskRefs()));
    }

    QString text = joinSpacedDashes(co_await std::move(uploading));
    if (!self)
        co_return;
    if (text.isEmpty())
        text = command.preview;
    const auto abandon = [&] {
        if (speculative)
            speculative->cancel();
        if (command.didPause)
            resumeMedia();
    };
    if (isStale(command.generation)) {
        abandon();
        co_return;
    }
    if (text.isEmpty() && command.recording) {
        setDoneText(transcribingText);
        text = joinSpacedDashes(co_await transcribeCapturedFile(*command.recording));
        if (!self)
            co_return;
        if (isStale(command.generation)) {
            abandon();
            co_return;
        }
    }

    const qint64 transcribeMs = millisecondsBetween(command.start, m_deps.clock->now());
    if (command.recording)
        CaptureWriter::removeRecording(*command.recording);
    command.capture.reset();

    if (text.isEmpty()) {
        if (speculative)
            speculative->cancel();
        setTranscript({});
        setDoneText({});
        setPhase(Phase::Idle);
        if (command.didPause)
            resumeMedia();
        co_return;
    }

    setTranscript(text);
    setDoneText(text);
    m_doneGeneration = command.generation;
    setPhase(Phase::Done);
    const QDateTime resolutionStart = m_deps.clock->now();
    const IntentResolution resolution = co_await resolveIntent(text, speculative, command.preview);
    if (!self)
        co_return;
    completeCommand(text, resolution, resolutionStart, transcribeMs, command.size, command.didPause);
}

QCoro::Task<QString> VoiceManager::transcribeCapturedFile(QString path)
{
    SpeechRecognizer* recognizer = m_deps.recognizer;
    if (!recognizer || !recognizer->isAvailable())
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
    Clock* clock = m_deps.clock;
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
        path, contextualStrings(), recognizer->supportsOnDeviceRecognition(),
        [give](std::optional<SpeechRecognizer::Result> result, std::optional<SpeechRecognizer::Error> error) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [give, result, error] {
                if (error)
                    give(QString());
                else if (result && result->isFinal)
                    give(result->text);
            }, Qt::QueuedConnection);
        });
    if (!answer->recognition)
        give(QString());
    const QString text = co_await future;
    co_return text;
}

// ---- what the parsers and the prompt are given ----

QList<LocalVoiceParser::TaskInfo> VoiceManager::taskInfos() const
{
    QList<LocalVoiceParser::TaskInfo> out;
    if (!m_deps.store)
        return out;
    const QList<TaskModel>& tasks = m_deps.store->tasksToShow();
    const std::optional<TaskModel> ranLast = lastPausedOpenTask(m_deps.store->tasks(),
        m_deps.clock ? m_deps.clock->timeZone() : QTimeZone::systemTimeZone());
    out.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i)
        out.append({tasks[i].id, tasks[i].title, i + 1, tasks[i].isActive, ranLast && ranLast->id == tasks[i].id});
    return out;
}

QList<VoiceParseService::TaskRef> VoiceManager::taskRefs() const
{
    QList<VoiceParseService::TaskRef> out;
    if (!m_deps.store)
        return out;
    const QList<TaskModel>& tasks = m_deps.store->tasksToShow();
    out.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i)
        out.append({tasks[i].id, tasks[i].title, i + 1, tasks[i].isActive, tasks[i].status});
    return out;
}

QString VoiceManager::transcriptionPrompt() const
{
    TranscriptionPromptSources sources;
    if (m_deps.defaults)
        sources.role = m_deps.defaults->string(SettingsKeys::profileRole).value_or(QString());
    const std::optional<QString> tagId = m_deps.dictionary ? m_deps.dictionary->activeTagId() : std::nullopt;
    if (tagId && m_deps.store) {
        const auto it = m_deps.store->tagsById().constFind(*tagId);
        if (it != m_deps.store->tagsById().constEnd())
            sources.projectName = it->name;
    }
    if (m_deps.store) {
        const QList<TaskModel>& tasks = m_deps.store->tasksToShow();
        for (qsizetype i = 0; i < tasks.size() && i < TranscriptionPrompt::maxTitles; ++i)
            sources.taskTitles << tasks[i].title;
    }
    if (m_deps.dictionary) {
        for (const auto& entry : m_deps.dictionary->personalEntries())
            sources.terms << entry.term;
        if (tagId) {
            for (const auto& entry : m_deps.dictionary->entriesForTag(*tagId))
                sources.terms << entry.term;
        }
    }
    return TranscriptionPrompt::build(sources);
}

// ---- resolution ----

QCoro::Task<LocalVoiceParser::ParseResult> VoiceManager::runLocalParser(QString transcript)
{
    const QList<LocalVoiceParser::TaskInfo> tasks = taskInfos();
    std::optional<QString> projectName;
    const std::optional<QString> tagId = m_deps.dictionary ? m_deps.dictionary->activeTagId() : std::nullopt;
    if (tagId && m_deps.store) {
        const auto it = m_deps.store->tagsById().constFind(*tagId);
        if (it != m_deps.store->tagsById().constEnd())
            projectName = it->name;
    }
    const QString vocabulary = m_deps.dictionary ? m_deps.dictionary->promptText(projectName) : QString();
    const LocalVoiceParser* parser = m_deps.localParser;
    if (!parser)
        co_return LocalVoiceParser::ParseResult{u"start"_s, std::nullopt, transcript, std::nullopt, 0, u"none"_s};

    // Off the main thread: the parse may compute sentence vectors.
    auto promise = std::make_shared<QPromise<LocalVoiceParser::ParseResult>>();
    QFuture<LocalVoiceParser::ParseResult> future = promise->future();
    promise->start();
    workers()->start([promise, parser, transcript, tasks, vocabulary] {
        promise->addResult(parser->parse(transcript, tasks, vocabulary));
        promise->finish();
    });
    const LocalVoiceParser::ParseResult result = co_await future;
    co_return result;
}

QCoro::Task<IntentResolution> VoiceManager::resolveIntent(QString transcript, std::shared_ptr<Speculation> speculative,
                                                          QString preview)
{
    QPointer<VoiceManager> self(this);
    const LocalVoiceParser::ParseResult local = co_await runLocalParser(transcript);
    const double c = local.confidence;
    if (c >= IntentRules::confidenceThreshold) {
        if (speculative)
            speculative->cancel();
        co_return IntentResolution{IntentRules::localIntent(local), true, false, local.method, c};
    }
    const VoiceParseService::VoiceIntent floor = IntentRules::floorIntent(local, transcript);
    if (!self || !token() || !m_deps.parseService)
        co_return IntentResolution{floor, true, false, local.method, c};

    if (speculative) {
        if (IntentRules::normalizedForCompare(preview) == IntentRules::normalizedForCompare(transcript)) {
            const auto answer = co_await speculative->answer();
            if (answer)
                co_return IntentResolution{*answer, false, true, u"llm"_s, c};
        } else {
            speculative->cancel();
        }
    }
    if (!self)
        co_return IntentResolution{floor, true, true, local.method, c};
    const VoiceParseService::Result fresh = co_await m_deps.parseService->parse(transcript, taskRefs());
    if (fresh)
        co_return IntentResolution{fresh.value(), false, true, u"llm"_s, c};
    co_return IntentResolution{floor, true, true, local.method, c};
}
