#pragma once

#include "ui/voice/VoiceStatus.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How the voice pill looks for the voice engine's published state: a slim tab at
// rest, a card with the wavy line and the status line while a command runs, or a
// card with the error once no command runs. The view binds the engine's state in
// and the look out.
class VoicePillModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int phase READ phase WRITE setPhase NOTIFY inputChanged)
    Q_PROPERTY(QString transcript READ transcript WRITE setTranscript NOTIFY inputChanged)
    Q_PROPERTY(QString doneText READ doneText WRITE setDoneText NOTIFY inputChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY inputChanged)
    Q_PROPERTY(Form form READ form NOTIFY lookChanged)
    Q_PROPERTY(QString text READ text NOTIFY lookChanged)
    Q_PROPERTY(bool done READ done NOTIFY lookChanged)
    Q_PROPERTY(int maximumLines READ maximumLines NOTIFY lookChanged)
    Q_PROPERTY(qreal trailingPadding READ trailingPadding NOTIFY lookChanged)
    Q_PROPERTY(qreal outlineOpacity READ outlineOpacity NOTIFY lookChanged)
public:
    enum class Form { RestingTab, ActivityCard, ErrorCard };
    Q_ENUM(Form)

    struct Look
    {
        Form form = Form::RestingTab;
        QString text;
        // The line lies almost flat, the text is darker and medium, the outline stronger.
        bool done = false;
        int maximumLines = 0;
        // From the screen's right edge.
        qreal trailingPadding = 14;
        // The activity card's outline: the accent at this opacity.
        qreal outlineOpacity = 0;

        bool operator==(const Look&) const = default;
    };

    explicit VoicePillModel(QObject* parent = nullptr);

    int phase() const { return m_phase; }
    void setPhase(int phase);
    QString transcript() const { return m_transcript; }
    void setTranscript(const QString& text);
    QString doneText() const { return m_doneText; }
    void setDoneText(const QString& text);
    QString error() const { return m_error; }
    void setError(const QString& text);

    const Look& look() const { return m_look; }
    Form form() const { return m_look.form; }
    QString text() const { return m_look.text; }
    bool done() const { return m_look.done; }
    int maximumLines() const { return m_look.maximumLines; }
    qreal trailingPadding() const { return m_look.trailingPadding; }
    qreal outlineOpacity() const { return m_look.outlineOpacity; }

Q_SIGNALS:
    void inputChanged();
    void lookChanged();

private:
    template <typename T> void assign(T& field, const T& value);
    void refresh();

    int m_phase = 0;
    QString m_transcript;
    QString m_doneText;
    QString m_error;
    Look m_look;
};

VoicePillModel::Look voicePillLook(VoicePhase phase, const QString& transcript, const QString& doneText,
                                   const QString& error);
