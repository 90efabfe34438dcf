#pragma once

#include "platform/Clock.h"
#include "platform/HotkeySource.h"
#include "voice/VoiceContext.h"
#include "voice/VoiceDependencies.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class VoiceCommand;

// The engine of voice commands: hold the hotkey, speak, release, and the command
// is applied. It owns the voice phase, the texts the views show and the settings,
// and runs one `VoiceCommand` at a time; the desktop's parts (hotkey, microphone,
// recognizer, recording, media players) come in behind their interfaces, and any
// of them may be missing (voice is then unavailable). Lives on the main thread.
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

    using Dependencies = VoiceDependencies;

    static constexpr std::chrono::milliseconds errorVisibleFor{4000};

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
    bool isSetUp() const { return m_setUp; }
    // The last command is applied and its feedback shows until it ends by itself.
    bool resetPending() const;
    const VoiceContext& context() const { return m_context; }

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

Q_SIGNALS:
    void phaseChanged();
    void transcriptChanged();
    void doneTextChanged();
    void errorChanged();
    void enabledChanged();
    void hotkeySuspendedChanged();

private:
    void setPhase(Phase phase);
    void setTranscript(const QString& text);
    void setDoneText(const QString& text);
    void setError(std::optional<QString> error);
    void scheduleErrorClear();
    void prepareRecognizer();
    void follow(VoiceCommand* command);
    // The current command goes (abandoned when still under way); idle with no texts.
    void dropCommand();

    Dependencies m_deps;
    VoiceContext m_context{m_deps};
    Phase m_phase = Phase::Idle;
    QString m_transcript;
    QString m_doneText;
    std::optional<QString> m_error;
    Clock::TimerId m_errorTimer = 0;
    VoiceCommand* m_command = nullptr;

    bool m_holdingHotkey = false;
    bool m_setUp = false;
    bool m_authorized = false;
    bool m_parserWarmed = false;
    bool m_hotkeySuspended = false;
    bool m_enabled = true;

    // A burst of changes readies the recognizer once, after it.
    QTimer m_prepareSoon;
    // The contextual strings the recognizer was last readied for.
    std::optional<QStringList> m_preparedStrings;
};
