/*
 * Runs the listening of one voice command: microphone chunks go to the live recognizer and the
 * capture file, and the words recognized are sent out through heard. start leads to the Listening
 * stage; there a recognition error restarts the recognizer while the hotkey is held, and otherwise
 * releases the command. m_stage decides what a late result, a restart or an abandon may still do.
 * The destructor, fail and abandon share stopAudio and removeRecording, which clear what they
 * release, so a later call does not release it again.
 */
#include "voice/VoiceCommand.h"

#include "platform/CaptureWriter.h"
#include "platform/MediaPlayers.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "voice/SpacedDashes.h"
#include "voice/VoiceCommandParts.h"
#include "voice/VoiceContext.h"

#include <QCoreApplication>
#include <QMutex>

using namespace Qt::StringLiterals;

// Until the capture file is settled, the microphone's chunks wait for it.
struct VoiceCommand::CaptureTap
{
    // Held throughout append and settle, so a chunk that arrives while the early ones are being
    // written waits and lands after them.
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
        // A null recording settles the tap too: the early chunks are dropped and later ones
        // ignored, instead of piling up.
        settled = true;
        capture = std::move(recording);
        for (const AudioChunk& chunk : std::as_const(early)) {
            if (capture)
                capture->append(chunk);
        }
        early.clear();
    }
};

VoiceCommand::VoiceCommand(const VoiceContext& context, std::function<bool()> hotkeyHeld, QObject* parent)
    : QObject(parent), m_context(context), m_hotkeyHeld(std::move(hotkeyHeld))
{
}

VoiceCommand::~VoiceCommand()
{
    stopAudio();
    removeRecording();
}

// Returns the error to show, or none once listening has begun. The counter, the tap and the
// recognition must exist before tapSink is called, because the sink copies those pointers.
std::optional<QString> VoiceCommand::start()
{
    const VoiceDependencies& deps = m_context.deps();
    const AudioFormat format = deps.audio->format();
    if (!format.isValid())
        return u"No microphone available."_s;
    m_listenStart = deps.clock->now();
    m_heardUs = std::make_shared<std::atomic<qint64>>(0);
    m_captureTap = std::make_shared<CaptureTap>();
    startRecognition();

    if (deps.defaults && deps.defaults->boolean(SettingsKeys::voicePauseMedia).value_or(false) && deps.media)
        m_mediaPaused = deps.media->pausePlaying();

    // The microphone opens before the capture file, which may take a while the first
    // time (its codecs load): words said right after the press are not lost.
    if (const auto error = deps.audio->start(tapSink()))
        return u"Mic error: "_s + *error;
    // Set only once the microphone has started, so stopAudio does not stop one that this command
    // never opened.
    m_ownsAudio = true;
    if (deps.capture) {
        auto started = deps.capture->start(format);
        if (auto* recording = std::get_if<std::shared_ptr<CaptureRecording>>(&started))
            m_capture = *recording; // without a file, listening goes on all the same
    }
    m_captureTap->settle(m_capture);
    m_stage = Stage::Listening;
    m_capTimer = deps.clock->schedule(listenCap, this, [this] {
        // The timer has fired, so its id is forgotten before release; stopAudio cancels any id
        // that is not 0.
        m_capTimer = 0;
        release();
    });
    return std::nullopt;
}

// A new live recognition for the running audio (the capture file goes on).
void VoiceCommand::startRecognition()
{
    const VoiceDependencies& deps = m_context.deps();
    // The callback is queued to the application object's thread and tests the pointer only there,
    // so a result that arrives after the command is deleted is dropped.
    QPointer<VoiceCommand> self(this);
    m_recognition = deps.recognizer->startLive(
        deps.audio->format(), m_context.contextualStrings(),
        [self](std::optional<SpeechRecognizer::Result> result, std::optional<SpeechRecognizer::Error> error) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, result, error] {
                    if (self)
                        self->handleRecognitionResult(result, error);
                },
                Qt::QueuedConnection);
        });
}

AudioInput::ChunkSink VoiceCommand::tapSink() const
{
    // The sink holds its own shared pointers instead of this, so it does not depend on the
    // command's lifetime. Its recognition is fixed at this moment, hence the new sink after a
    // restart.
    return [recognition = m_recognition, capture = m_captureTap, heard = m_heardUs](const AudioChunk& chunk) {
        if (recognition)
            recognition->append(chunk);
        if (capture)
            capture->append(chunk);
        // Adds microseconds of audio: 480 frames at 48000 Hz give 10000. The test also prevents a
        // division by zero.
        if (heard && chunk.format.sampleRate > 0)
            *heard += chunk.frames() * 1000000 / chunk.format.sampleRate;
    };
}

void VoiceCommand::handleRecognitionResult(const std::optional<SpeechRecognizer::Result>& result,
                                           const std::optional<SpeechRecognizer::Error>& error)
{
    if (m_stage != Stage::Listening) {
        takeLastWords(result, error);
        return;
    }
    if (result) {
        m_transcript = joinSpacedDashes(result->text);
        Q_EMIT heard(m_transcript);
        // A final result settles the matter even if an error came with it; a partial one with an
        // error goes on to the error handling below.
        if (!error || result->isFinal)
            return;
    }
    if (!error || error->kind == SpeechRecognizer::Error::Kind::Ended)
        return;
    if (m_hotkeyHeld())
        restartRecognition();
    else
        release();
}

void VoiceCommand::restartRecognition()
{
    if (m_restartTimer)
        return; // one restart at a time
    if (m_recognition) {
        m_recognition->endAudio();
        m_recognition->cancel();
        m_recognition.reset();
    }
    const VoiceDependencies& deps = m_context.deps();
    m_restartTimer = deps.clock->schedule(restartDelay, this, [this, &deps] {
        m_restartTimer = 0;
        // The key or the stage may have changed during the delay, so both are checked again before
        // a new recognition starts.
        if (!m_hotkeyHeld() || m_stage != Stage::Listening)
            return;
        if (!deps.audio->isRunning()) {
            fail(microphoneStoppedText);
            return;
        }
        if (!deps.recognizer->isAvailable()) {
            fail(u"Speech recognizer unavailable. Try again."_s);
            return;
        }
        startRecognition();
        // The running sink still feeds the cancelled recognition. The new one keeps the same tap
        // and counter, so the file and the heard time carry on.
        deps.audio->replaceSink(tapSink());
    });
}

// Everything is released and the stage set before the signal, so a slot connected to failed finds
// the command already over.
void VoiceCommand::fail(const QString& message)
{
    stopAudio();
    removeRecording();
    resumeMedia();
    m_stage = Stage::Over;
    Q_EMIT failed(message);
}

void VoiceCommand::end(const std::optional<QString>& error)
{
    // Only marks and reports the end; unlike fail, it releases no audio, recording or media.
    m_stage = Stage::Over;
    Q_EMIT ended(error);
}

void VoiceCommand::abandon()
{
    if (m_stage == Stage::Deciding) {
        m_stage = Stage::Over; // applied all the same, unseen; it goes when done
        resumeMedia();
        return;
    }
    // Outside Deciding the command is torn down at once and deleted by the event loop, so the
    // caller must not keep using it.
    m_stage = Stage::Over;
    stopAudio();
    removeRecording();
    resumeMedia();
    deleteLater();
}

void VoiceCommand::resumeMedia()
{
    // Clearing the flag in the same step means one pause is resumed at most once, and players this
    // command did not pause are left alone.
    if (std::exchange(m_mediaPaused, false) && m_context.deps().media)
        m_context.deps().media->resumePaused();
}

// The common end of the listening, however it ends.
void VoiceCommand::stopAudio()
{
    if (m_liveFinish)
        finishLive();
    Clock* clock = m_context.deps().clock;
    for (Clock::TimerId* timer : {&m_capTimer, &m_restartTimer, &m_resetTimer}) {
        if (*timer)
            clock->cancel(*timer);
        *timer = 0;
    }
    if (std::exchange(m_ownsAudio, false))
        m_context.deps().audio->stop();
    if (m_recognition) {
        m_recognition->endAudio();
        m_recognition->cancel();
        m_recognition.reset();
    }
    m_captureTap.reset();
}

// However the command ends, no recording of it remains.
void VoiceCommand::removeRecording()
{
    // The file is finalised before it is removed, and its path is read before the reset.
    if (m_capture) {
        m_capture->finalise();
        CaptureWriter::removeRecording(m_capture->path());
        m_capture.reset();
    }
    if (m_recording)
        CaptureWriter::removeRecording(*std::exchange(m_recording, std::nullopt));
}
