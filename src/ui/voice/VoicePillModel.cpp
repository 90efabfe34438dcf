/*
 * Reduces the four inputs to one Look value, so that the view hears of a change only when
 * something visible differs. Each setter goes through assign, which stores and announces the
 * input, then has refresh rebuild the look through voicePillLook and compare it with the last one.
 */
#include "ui/voice/VoicePillModel.h"

#include "ui/design/SetIfChanged.h"

VoicePillModel::Look voicePillLook(VoicePhase phase, const QString& transcript, const QString& doneText,
                                   const QString& error)
{
    VoicePillModel::Look look;
    // The error is tested first yet cannot cover a running command, because voiceErrorShown
    // demands Idle.
    if (voiceErrorShown(phase, error)) {
        look.form = VoicePillModel::Form::ErrorCard;
        look.text = error;
        look.maximumLines = 3;
        look.trailingPadding = 24;
        return look;
    }
    if (phase == VoicePhase::Idle)
        return look;
    look.form = VoicePillModel::Form::ActivityCard;
    look.text = voiceStatusText(phase, transcript, doneText);
    look.done = phase == VoicePhase::Done;
    look.maximumLines = 2;
    look.trailingPadding = 24;
    look.outlineOpacity = look.done ? 0.3 : 0.12;
    return look;
}

VoicePillModel::VoicePillModel(QObject* parent) : QObject(parent) {}

template <typename T> void VoicePillModel::assign(T& field, const T& value)
{
    if (!setIfChanged(field, value))
        return;
    Q_EMIT inputChanged();
    refresh();
}

void VoicePillModel::setPhase(int phase)
{
    assign(m_phase, phase);
}

void VoicePillModel::setTranscript(const QString& text)
{
    assign(m_transcript, text);
}

void VoicePillModel::setDoneText(const QString& text)
{
    assign(m_doneText, text);
}

void VoicePillModel::setError(const QString& text)
{
    assign(m_error, text);
}

void VoicePillModel::refresh()
{
    // A number that names no phase draws the pill at rest.
    Look look = voicePillLook(voicePhaseFrom(m_phase).value_or(VoicePhase::Idle), m_transcript, m_doneText, m_error);
    // Different inputs can give the same look: in Done the transcript is not shown, so changing it
    // emits inputChanged but not lookChanged.
    if (look == m_look)
        return;
    m_look = std::move(look);
    Q_EMIT lookChanged();
}
