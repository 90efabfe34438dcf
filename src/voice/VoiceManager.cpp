#include "voice/VoiceManager.h"

#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/MediaPlayers.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/ViewedDays.h"
#include "store/DictionaryManager.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceErrorTexts.h"
#include "voice/WhisperService.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// Runs `fn` on the main thread's event loop, later, whatever thread calls.
void post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace

// Until the capture file is settled, the microphone's chunks wait for it.
struct VoiceManager::CaptureTap
{
    QMutex mutex;
    bool settled = false;
    QList<AudioChunk> early;
    std::shared_ptr<CaptureRecording> capture;

    void append(const AudioChunk& chunk)
    {
        QMutexLocker lock(&mutex);
        if (!settled)
            early.append(chunk);
        else if (capture)
            capture->append(chunk); // a chunk that cannot be written is lost from the file only
    }

    void settle(std::shared_ptr<CaptureRecording> recording)
    {
        QMutexLocker lock(&mutex);
        settled = true;
        capture = std::move(recording);
        for (const AudioChunk& chunk : std::as_const(early)) {
            if (capture)
                capture->append(chunk);
        }
        early.clear();
    }
};

VoiceManager::VoiceManager(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    if (m_deps.defaults)
        m_enabled = m_deps.defaults->boolean(SettingsKeys::voiceEnabled).value_or(true);
}

VoiceManager::~VoiceManager()
{
    if (m_deps.hotkeys)
        m_deps.hotkeys->stop();
    if (m_doneTimer)
        m_deps.clock->cancel(m_doneTimer);
    stopAudio();
}

// ---- published state ----

void VoiceManager::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void VoiceManager::setTranscript(const QString& text)
{
    m_transcript = text;
    Q_EMIT transcriptChanged();
}

void VoiceManager::setDoneText(const QString& text)
{
    m_doneText = text;
    Q_EMIT doneTextChanged();
}

void VoiceManager::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT errorChanged();
    scheduleErrorClear();
}

QThreadPool* VoiceManager::workers() const
{
    return m_deps.workers ? m_deps.workers : QThreadPool::globalInstance();
}

void VoiceManager::scheduleErrorClear()
{
    if (m_errorTimer)
        m_deps.clock->cancel(m_errorTimer);
    m_errorTimer = 0;
    if (!m_error)
        return;
    m_errorTimer = m_deps.clock->schedule(errorVisibleFor, this, [this] {
        m_errorTimer = 0;
        setError(std::nullopt);
    });
}

void VoiceManager::setEnabled(bool on)
{
    m_enabled = on;
    if (m_deps.defaults)
        m_deps.defaults->setBool(SettingsKeys::voiceEnabled, on);
    Q_EMIT enabledChanged();
    if (!on && (m_phase == Phase::Listening || m_phase == Phase::Transcribing))
        cancelListening();
}

void VoiceManager::setHotkeySuspended(bool on)
{
    m_hotkeySuspended = on;
    Q_EMIT hotkeySuspendedChanged();
}

std::optional<QString> VoiceManager::token() const
{
    if (!m_deps.backend || !m_deps.backend->tokens)
        return std::nullopt;
    return m_deps.backend->tokens->currentAuthToken();
}

// ---- media ----

void VoiceManager::resumeMedia()
{
    if (m_deps.media)
        m_deps.media->resumePaused();
}

// A pending return to idle is dropped; media it still owed a resume is resumed
// now, so every pause has exactly one resume.
void VoiceManager::cancelPendingReset()
{
    if (!m_doneTimer)
        return;
    m_deps.clock->cancel(m_doneTimer);
    m_doneTimer = 0;
    if (m_pendingMediaResume) {
        resumeMedia();
        m_pendingMediaResume = false;
    }
}

// ---- set-up ----

void VoiceManager::setUp()
{
    if (m_setUp)
        return;
    m_setUp = true;

    if (m_deps.recognizer) {
        QPointer<VoiceManager> self(this);
        m_deps.recognizer->requestAuthorization([self](SpeechRecognizer::Authorization status) {
            post([self, status] {
                if (!self)
                    return;
                self->m_authorized = status == SpeechRecognizer::Authorization::Authorized;
                if (!self->m_authorized)
                    self->setError(VoiceErrorTexts::text(VoiceErrorTexts::Hint::SpeechAtSetUp));
            });
        });
    }
    if (m_deps.capture) {
        workers()->start([folder = m_deps.capture->folder()] { CaptureWriter::removeStaleRecordings(folder); });
    }
    if (m_deps.hotkeys) {
        connect(m_deps.hotkeys, &HotkeySource::modifiersChanged, this, &VoiceManager::handleModifiersChanged,
                Qt::UniqueConnection);
        m_deps.hotkeys->start();
    }
    // The recognizer gets ready for the phrases a command may name before the key is pressed.
    if (m_deps.recognizer) {
        if (m_deps.store)
            connect(&m_deps.store->days(), &ViewedDays::tasksToShowChanged, this, &VoiceManager::schedulePrepare,
                    Qt::UniqueConnection);
        if (m_deps.dictionary) {
            connect(m_deps.dictionary, &DictionaryManager::entriesChanged, this, &VoiceManager::schedulePrepare,
                    Qt::UniqueConnection);
            connect(m_deps.dictionary, &DictionaryManager::activeTagIdChanged, this, &VoiceManager::schedulePrepare,
                    Qt::UniqueConnection);
        }
        schedulePrepare();
    }
}

// A burst of changes readies the recognizer once, after it.
void VoiceManager::schedulePrepare()
{
    if (m_preparePosted)
        return;
    m_preparePosted = true;
    QMetaObject::invokeMethod(this, &VoiceManager::prepareRecognizer, Qt::QueuedConnection);
}

void VoiceManager::prepareRecognizer()
{
    m_preparePosted = false;
    if (!m_setUp || !m_deps.recognizer)
        return;
    QStringList strings = contextualStrings();
    if (m_preparedStrings == strings)
        return;
    m_deps.recognizer->prepare(strings);
    m_preparedStrings = std::move(strings);
}

void VoiceManager::tearDown()
{
    if (m_phase == Phase::Listening || m_phase == Phase::Transcribing)
        cancelListening();
    if (m_deps.hotkeys) {
        m_deps.hotkeys->stop();
        disconnect(m_deps.hotkeys, nullptr, this, nullptr);
    }
    if (m_deps.store)
        disconnect(m_deps.store, nullptr, this, nullptr);
    if (m_deps.dictionary)
        disconnect(m_deps.dictionary, nullptr, this, nullptr);
    m_setUp = false;
}

// ---- the hotkey ----

void VoiceManager::handleModifiersChanged(HotkeySource::Modifiers held)
{
    if (!m_enabled || m_hotkeySuspended)
        return;
    const PushToTalkHotkey hotkey =
        m_deps.defaults ? PushToTalkHotkey::current(*m_deps.defaults) : PushToTalkHotkey{};
    setHeld(hotkey.isHeld(held));
}

void VoiceManager::setHeld(bool held)
{
    m_holdingHotkey = held;
    if (held) {
        switch (m_phase) {
        case Phase::Idle:
            startListening();
            break;
        case Phase::Done:
            if (!m_doneTimer)
                break; // the command is still being applied
            cancelPendingReset();
            setDoneText({});
            setTranscript({});
            setPhase(Phase::Idle);
            startListening();
            break;
        case Phase::Listening:
        case Phase::Transcribing:
            break;
        }
        return;
    }
    if (m_phase == Phase::Listening)
        stopListening();
}

void VoiceManager::toggleListening()
{
    if (!m_enabled)
        return;
    if (m_phase == Phase::Idle)
        startListening();
    else if (m_phase == Phase::Listening)
        stopListening();
}

void VoiceManager::cancelListening()
{
    stopAudio();
    if (m_didPauseMedia) {
        resumeMedia();
        m_didPauseMedia = false;
    }
    // A reset armed by the command being abandoned must not act on a later one.
    if (m_phase == Phase::Done)
        cancelPendingReset();
    m_holdingHotkey = false;
    setTranscript({});
    setDoneText({});
    setPhase(Phase::Idle);
}

// ---- listening ----

QStringList VoiceManager::contextualStrings() const
{
    QStringList out;
    if (m_deps.dictionary) {
        for (const auto& entry : m_deps.dictionary->personalEntries())
            out << entry.term;
        if (const auto tagId = m_deps.dictionary->activeTagId()) {
            for (const auto& entry : m_deps.dictionary->entriesForTag(*tagId))
                out << entry.term;
        }
    }
    if (m_deps.store) {
        for (const TaskModel& task : m_deps.store->days().tasksToShow())
            out << task.title;
    }
    return out;
}

QString VoiceManager::joinSpacedDashes(const QString& text)
{
    static const QRegularExpression spacedDash(uR"(([A-Za-z]+)\s+-\s+(\d+))"_s);
    QString out = text;
    out.replace(spacedDash, u"\\1-\\2"_s);
    return out;
}

void VoiceManager::startListening()
{
    if (m_isTransitioning || m_phase != Phase::Idle)
        return;
    m_isTransitioning = true;
    const auto done = qScopeGuard([this] { m_isTransitioning = false; });

    SpeechRecognizer* recognizer = m_deps.recognizer;
    m_authorized = recognizer && recognizer->authorization() == SpeechRecognizer::Authorization::Authorized;
    if (recognizer && !m_authorized) {
        setError(VoiceErrorTexts::text(VoiceErrorTexts::Hint::Speech));
        return;
    }
    if (m_deps.audio) {
        const auto permission = m_deps.audio->permission();
        if (permission == AudioInput::Permission::Denied || permission == AudioInput::Permission::Restricted) {
            setError(VoiceErrorTexts::text(VoiceErrorTexts::Hint::Microphone));
            return;
        }
    }
    if (!recognizer || !recognizer->isAvailable() || !m_deps.audio) {
        setError(u"Speech recognizer not available"_s);
        return;
    }
    if (m_deps.backend && token())
        WhisperService::warmUp(*m_deps.backend);
    // The parser's sample vectors (~0.1 s of work, the encoder's vocabulary and
    // vectors kept after it) are first needed when this command is parsed: made
    // while the key is held, and never by a session that does not speak.
    if (m_deps.localParser && !m_parserWarmed) {
        m_parserWarmed = true;
        m_deps.localParser->warmUp(workers());
    }

    const AudioFormat format = m_deps.audio->format();
    if (!format.isValid()) {
        fail(u"No microphone available."_s);
        return;
    }
    m_listenStart = m_deps.clock->now();
    m_heardUs = std::make_shared<std::atomic<qint64>>(0);
    m_captureTap = std::make_shared<CaptureTap>();
    installTap();

    if (m_deps.defaults && m_deps.defaults->boolean(SettingsKeys::voicePauseMedia).value_or(false) && m_deps.media)
        m_didPauseMedia = m_deps.media->pausePlaying();
    else
        m_didPauseMedia = false;

    // The microphone opens before the capture file, which may take a while the first
    // time (its codecs load): words said right after the press are not lost.
    const qint64 generation = m_audioGeneration;
    if (const auto error = m_deps.audio->start(tapSink())) {
        fail(u"Mic error: "_s + *error);
        return;
    }
    m_audioRunning = true;
    if (m_deps.capture) {
        auto started = m_deps.capture->start(format);
        if (auto* recording = std::get_if<std::shared_ptr<CaptureRecording>>(&started))
            m_capture = *recording; // without a file, listening goes on all the same
    }
    m_captureTap->settle(m_capture);
    setPhase(Phase::Listening);
    setTranscript({});
    setError(std::nullopt);

    if (m_listenCapTimer)
        m_deps.clock->cancel(m_listenCapTimer);
    m_listenCapTimer = m_deps.clock->schedule(listenCap, this, [this, generation] {
        m_listenCapTimer = 0;
        if (m_phase == Phase::Listening && m_audioGeneration == generation)
            stopListening();
    });
}

// A new live recognition for the running audio (the capture file goes on).
void VoiceManager::installTap()
{
    const qint64 generation = m_audioGeneration;
    QPointer<VoiceManager> self(this);
    m_recognition = m_deps.recognizer->startLive(
        m_deps.audio->format(), contextualStrings(),
        [self, generation](std::optional<SpeechRecognizer::Result> result,
                           std::optional<SpeechRecognizer::Error> error) {
            post([self, generation, result, error] {
                if (self)
                    self->handleRecognitionResult(result, error, generation);
            });
        });
}

void VoiceManager::handleRecognitionResult(std::optional<SpeechRecognizer::Result> result,
                                           std::optional<SpeechRecognizer::Error> error, qint64 generation)
{
    if (generation != m_audioGeneration) {
        takeLastWords(result, error, generation);
        return;
    }
    if (result) {
        setTranscript(joinSpacedDashes(result->text));
        if (!error || result->isFinal)
            return;
    }
    if (!error || error->kind == SpeechRecognizer::Error::Kind::Ended)
        return;
    if (m_phase != Phase::Listening)
        return;
    if (m_holdingHotkey)
        restartRecognition();
    else
        stopListening();
}

void VoiceManager::restartRecognition()
{
    if (m_isRestartingRecognition)
        return;
    m_isRestartingRecognition = true;
    if (m_recognition) {
        m_recognition->endAudio();
        m_recognition->cancel();
        m_recognition.reset();
    }
    const qint64 generation = m_audioGeneration;
    m_restartTimer = m_deps.clock->schedule(restartDelay, this, [this, generation] {
        m_restartTimer = 0;
        m_isRestartingRecognition = false;
        if (!m_holdingHotkey || m_phase != Phase::Listening || m_audioGeneration != generation)
            return;
        if (!m_deps.audio || !m_deps.audio->isRunning()) {
            fail(microphoneStoppedText);
            return;
        }
        if (!m_deps.recognizer || !m_deps.recognizer->isAvailable()) {
            fail(u"Speech recognizer unavailable. Try again."_s);
            return;
        }
        installTap();
        m_deps.audio->replaceSink(tapSink());
    });
}

AudioInput::ChunkSink VoiceManager::tapSink() const
{
    return [recognition = m_recognition, capture = m_captureTap, heard = m_heardUs](const AudioChunk& chunk) {
        if (recognition)
            recognition->append(chunk);
        if (capture)
            capture->append(chunk);
        if (heard && chunk.format.sampleRate > 0)
            *heard += chunk.frames() * 1000000 / chunk.format.sampleRate;
    };
}

void VoiceManager::fail(const QString& message)
{
    setError(message);
    stopAudio();
    if (m_didPauseMedia) {
        resumeMedia();
        m_didPauseMedia = false;
    }
    m_holdingHotkey = false;
    setPhase(Phase::Idle);
}

void VoiceManager::stopAudio()
{
    if (m_liveFinish)
        finishLive(m_liveFinish);
    ++m_audioGeneration;
    if (m_listenCapTimer)
        m_deps.clock->cancel(m_listenCapTimer);
    m_listenCapTimer = 0;
    if (m_restartTimer)
        m_deps.clock->cancel(m_restartTimer);
    m_restartTimer = 0;
    m_isRestartingRecognition = false;
    if ((m_audioRunning || m_audioFinishing) && m_deps.audio)
        m_deps.audio->stop();
    m_audioRunning = false;
    m_audioFinishing = false;
    if (m_recognition) {
        m_recognition->endAudio();
        m_recognition->cancel();
        m_recognition.reset();
    }
    if (m_capture) {
        m_capture->finalise();
        CaptureWriter::removeRecording(m_capture->path());
        m_capture.reset();
    }
    m_captureTap.reset();
}
