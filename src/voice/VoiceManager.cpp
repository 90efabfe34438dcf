/*
 * Drives a voice command from key press to result: a press makes one VoiceCommand, a release tells
 * it that the speaking is over, and its signals then move the phase and the shown texts. setUp
 * connects the hotkey, asks for the right to recognize speech and readies the recognizer; tearDown
 * undoes the connections, after which setUp may run again. The shared state is m_command, set
 * while a command is current. The ways back to idle pass through dropCommand, so late signals of
 * an old command can't change what is shown.
 */
#include "voice/VoiceManager.h"

#include "platform/AudioInput.h"
#include "platform/CaptureWriter.h"
#include "platform/SettingsKeys.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/ViewedDays.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceCommand.h"
#include "voice/VoiceErrorTexts.h"
#include "voice/WhisperService.h"

#include <QCoreApplication>
#include <QThreadPool>

using namespace Qt::StringLiterals;

VoiceManager::VoiceManager(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    // Voice counts as on when nothing was saved or there are no settings to read.
    if (m_deps.defaults)
        m_enabled = m_deps.defaults->boolean(SettingsKeys::voiceEnabled).value_or(true);
    // With interval 0 the timer fires once control is back in the event loop, and starting it
    // again while it waits only restarts it: three changes in a row give one prepareRecognizer
    // call.
    m_prepareSoon.setSingleShot(true);
    m_prepareSoon.setInterval(0);
    connect(&m_prepareSoon, &QTimer::timeout, this, &VoiceManager::prepareRecognizer);
}

// QObject's own destructor would delete the children only after this class's members are gone, and
// the commands were made with m_context, so they are deleted by hand here.
VoiceManager::~VoiceManager()
{
    if (m_deps.hotkeys)
        m_deps.hotkeys->stop();
    // Commands, also those finishing unseen, go while what they are told about is here.
    qDeleteAll(findChildren<VoiceCommand*>(Qt::FindDirectChildrenOnly));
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

void VoiceManager::scheduleErrorClear()
{
    // The earlier timer has to go first. With errors at 0 s and 3 s it would wipe the second at 4
    // s; this way the second stays until 7 s.
    if (m_errorTimer)
        m_deps.clock->cancel(m_errorTimer);
    m_errorTimer = 0;
    if (!m_error)
        return;
    m_errorTimer = m_deps.clock->schedule(errorVisibleFor, this, [this] {
        // This timer has just fired, so its id is zeroed before setError, which would otherwise
        // cancel it through scheduleErrorClear.
        m_errorTimer = 0;
        setError(std::nullopt);
    });
}

bool VoiceManager::resetPending() const
{
    return m_command && m_command->showsOutcome();
}

void VoiceManager::setEnabled(bool on)
{
    m_enabled = on;
    if (m_deps.defaults)
        m_deps.defaults->setBool(SettingsKeys::voiceEnabled, on);
    Q_EMIT enabledChanged();
    // A command already in Done is left to finish; only one still being heard or transcribed is
    // cancelled.
    if (!on && (m_phase == Phase::Listening || m_phase == Phase::Transcribing))
        cancelListening();
}

void VoiceManager::setHotkeySuspended(bool on)
{
    // Only handleModifiersChanged looks at this flag; toggleListening and setHeld work on
    // regardless.
    m_hotkeySuspended = on;
    Q_EMIT hotkeySuspendedChanged();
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
            // Whichever thread answers, the result is handled on the application's thread, and the
            // QPointer is checked there because the manager may be gone by then.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, status] {
                    if (!self)
                        return;
                    self->m_authorized = status == SpeechRecognizer::Authorization::Authorized;
                    if (!self->m_authorized)
                        self->setError(VoiceErrorTexts::text(VoiceErrorTexts::Hint::SpeechAtSetUp));
                },
                Qt::QueuedConnection);
        });
    }
    if (m_deps.capture) {
        // The folder is copied into the job, so the sweep doesn't need the manager to outlive it.
        m_context.workers()->start(
            [folder = m_deps.capture->folder()] { CaptureWriter::removeStaleRecordings(folder); });
    }
    if (m_deps.hotkeys) {
        connect(m_deps.hotkeys, &HotkeySource::modifiersChanged, this, &VoiceManager::handleModifiersChanged,
                Qt::UniqueConnection);
        m_deps.hotkeys->start();
    }
    // The recognizer gets ready for the phrases a command may name before the key is pressed.
    if (m_deps.recognizer) {
        const auto prepareSoon = qOverload<>(&QTimer::start);
        if (m_deps.store)
            connect(&m_deps.store->days(), &ViewedDays::tasksToShowChanged, &m_prepareSoon, prepareSoon,
                    Qt::UniqueConnection);
        if (m_deps.dictionary) {
            connect(m_deps.dictionary, &DictionaryManager::entriesChanged, &m_prepareSoon, prepareSoon,
                    Qt::UniqueConnection);
            connect(m_deps.dictionary, &DictionaryManager::activeTagIdChanged, &m_prepareSoon, prepareSoon,
                    Qt::UniqueConnection);
        }
        m_prepareSoon.start();
    }
}

void VoiceManager::prepareRecognizer()
{
    if (!m_setUp || !m_deps.recognizer)
        return;
    QStringList strings = m_context.contextualStrings();
    // An unset optional equals no list, so the first call prepares even for an empty one; after
    // that, changes that leave the phrases as they were are skipped.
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
        disconnect(&m_deps.store->days(), nullptr, &m_prepareSoon, nullptr);
    if (m_deps.dictionary)
        disconnect(m_deps.dictionary, nullptr, &m_prepareSoon, nullptr);
    // A start still waiting must not fire after the tear-down. m_preparedStrings is kept, so a
    // later setUp with the same phrases doesn't prepare again.
    m_prepareSoon.stop();
    m_setUp = false;
}

// ---- the hotkey ----

void VoiceManager::handleModifiersChanged(HotkeySource::Modifiers held)
{
    if (!m_enabled || m_hotkeySuspended)
        return;
    const PushToTalkHotkey hotkey = m_deps.defaults ? PushToTalkHotkey::current(*m_deps.defaults) : PushToTalkHotkey{};
    setHeld(hotkey.isHeld(held));
}

void VoiceManager::setHeld(bool held)
{
    // Set before anything starts, because the new command reads this flag through the function it
    // is given.
    m_holdingHotkey = held;
    if (held) {
        switch (m_phase) {
        case Phase::Idle: startListening(); break;
        case Phase::Done:
            if (!resetPending())
                break; // the command is still being applied
            // startListening refuses while m_command is set or the phase isn't Idle, so the
            // finished command and its texts are cleared first. The user needn't wait for the
            // feedback to end.
            dropCommand();
            setDoneText({});
            setTranscript({});
            setPhase(Phase::Idle);
            startListening();
            break;
        case Phase::Listening:
        case Phase::Transcribing: break;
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
    // Dropping comes first: it disconnects the command, so nothing it emits while being abandoned
    // can undo the clearing below.
    dropCommand();
    m_holdingHotkey = false;
    setTranscript({});
    setDoneText({});
    setPhase(Phase::Idle);
}

// ---- one command at a time ----

void VoiceManager::startListening()
{
    if (m_command || m_phase != Phase::Idle)
        return;

    SpeechRecognizer* recognizer = m_deps.recognizer;
    // Asked again at each start, since the answer may have changed since setUp. A missing
    // recognizer passes the next check and gets the "not available" message further down.
    m_authorized = recognizer && recognizer->authorization() == SpeechRecognizer::Authorization::Authorized;
    if (recognizer && !m_authorized) {
        setError(VoiceErrorTexts::text(VoiceErrorTexts::Hint::Speech));
        return;
    }
    if (m_deps.audio) {
        const auto permission = m_deps.audio->permission();
        // Only a clear refusal stops the start here; any other answer lets it go on.
        if (permission == AudioInput::Permission::Denied || permission == AudioInput::Permission::Restricted) {
            setError(VoiceErrorTexts::text(VoiceErrorTexts::Hint::Microphone));
            return;
        }
    }
    if (!recognizer || !recognizer->isAvailable() || !m_deps.audio) {
        setError(u"Speech recognizer not available"_s);
        return;
    }
    if (m_deps.backend && m_context.token())
        WhisperService::warmUp(*m_deps.backend);
    // The parser's sample vectors (~0.1 s of work, the encoder's vocabulary and
    // vectors kept after it) are first needed when this command is parsed: made
    // while the key is held, and never by a session that does not speak.
    if (m_deps.localParser && !m_parserWarmed) {
        // tearDown doesn't reset this flag, so the work is asked for once per manager.
        m_parserWarmed = true;
        m_deps.localParser->warmUp(m_context.workers());
    }

    m_command = new VoiceCommand(
        m_context, [this] { return m_holdingHotkey; }, this);
    // Connected before start(), so signals sent while starting aren't lost.
    follow(m_command);
    if (const auto error = m_command->start()) {
        dropCommand();
        setError(*error);
        m_holdingHotkey = false;
        setPhase(Phase::Idle);
        return;
    }
    setPhase(Phase::Listening);
    setTranscript({});
    setError(std::nullopt);
}

void VoiceManager::stopListening()
{
    // The phase isn't touched here; it changes when the command reports transcribing, ended or
    // failed.
    if (m_command)
        m_command->release();
}

// The phase and the texts follow the current command.
void VoiceManager::follow(VoiceCommand* command)
{
    connect(command, &VoiceCommand::heard, this, &VoiceManager::setTranscript);
    connect(command, &VoiceCommand::transcribing, this, [this](const QString& feedback) {
        setDoneText(feedback);
        // If the signal comes again, only the text changes and phaseChanged isn't repeated.
        if (m_phase != Phase::Transcribing)
            setPhase(Phase::Transcribing);
    });
    connect(command, &VoiceCommand::feedback, this, &VoiceManager::setDoneText);
    // The command stays current in Done, so a new press is ignored until resetPending() says its
    // outcome is showing.
    connect(command, &VoiceCommand::accepted, this, [this](const QString& transcript) {
        setTranscript(transcript);
        setDoneText(transcript);
        setPhase(Phase::Done);
    });
    connect(command, &VoiceCommand::ended, this, [this](const std::optional<QString>& error) {
        dropCommand();
        setPhase(Phase::Idle);
        setTranscript({});
        if (!m_doneText.isEmpty())
            setDoneText({});
        if (error)
            setError(*error);
    });
    connect(command, &VoiceCommand::failed, this, [this](const QString& message) {
        dropCommand();
        setError(message);
        // Unlike after ended, the key counts as released here, even if it is still down.
        m_holdingHotkey = false;
        setPhase(Phase::Idle);
    });
}

void VoiceManager::dropCommand()
{
    if (!m_command)
        return;
    // The pointer is cleared before abandon(), so whatever that sets off finds no current command.
    // Nothing is deleted here, as ended and failed arrive from the command's own signal; being a
    // child, it goes with the manager at the latest.
    VoiceCommand* command = std::exchange(m_command, nullptr);
    disconnect(command, nullptr, this, nullptr);
    command->abandon();
}
