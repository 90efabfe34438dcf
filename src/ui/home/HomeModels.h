#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "voice/VoiceManager.h"

class AppStore;
class Clock;
class NotificationCenter;
class SystemEvents;
class UserDefaults;

// The greeting above the typed input: worked out when made, and again when the app
// comes to the front or the signed-in user or the profile changes (not by the clock).
class GreetingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
public:
    GreetingModel(Clock* clock, UserDefaults* defaults, NotificationCenter* notifications, SystemEvents* systemEvents,
                  QObject* parent = nullptr);

    QString greeting() const { return m_greeting; }
    Q_INVOKABLE void refreshGreeting();

Q_SIGNALS:
    void greetingChanged();

private:
    QString greetingNow() const;

    Clock* m_clock;
    QPointer<UserDefaults> m_defaults;
    QString m_greeting;
};

// The day strip: the viewed day or range, the steps, and the task count or the
// project filter, all read from the store as it is now.
class DayStripModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(bool nextDayEnabled READ nextDayEnabled NOTIFY changed)
    Q_PROPERTY(bool showsFilter READ showsFilter NOTIFY changed)
    Q_PROPERTY(QString taskCount READ taskCount NOTIFY changed)
    // "all", "unassigned" or "tag"; with "tag", the project's name when it is known.
    Q_PROPERTY(QString filterKind READ filterKind NOTIFY changed)
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY changed)
    // The filtered project's tone index; -1 when no known project is filtered.
    Q_PROPERTY(int filterColorIndex READ filterColorIndex NOTIFY changed)
    // The filter menu's rows (MenuItems, valued as `setFilter` takes them): "All
    // Projects", "Unassigned", a divider, the projects in store order; the current
    // filter checked.
    Q_PROPERTY(QVariantList filterMenu READ filterMenu NOTIFY changed)
public:
    explicit DayStripModel(AppStore* store, QObject* parent = nullptr);

    QString label() const;
    bool nextDayEnabled() const;
    bool showsFilter() const;
    QString taskCount() const;
    QString filterKind() const;
    QString filterLabel() const;
    int filterColorIndex() const;
    QVariantList filterMenu() const;

    Q_INVOKABLE void previousDay();
    Q_INVOKABLE void nextDay();
    // "all", "unassigned", or a project id; then the derived lists are rebuilt.
    Q_INVOKABLE void setFilter(const QString& choice);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppStore> m_store;
};

// The typed task input: the submit rule, the hotkey hint, and the focus asked for
// by "pendroFocusInput" (Ctrl+K).
class InputBarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QStringList hotkeyKeys READ hotkeyKeys NOTIFY hotkeyChanged)
    // The voice command as the field area shows it: one runs (listening, then
    // transcribing, then done), listening, done; its status line, or the voice error
    // while that is set (empty when the field shows); whether that line is the error.
    Q_PROPERTY(bool voiceActive READ voiceActive NOTIFY voiceChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY voiceChanged)
    Q_PROPERTY(bool voiceDone READ voiceDone NOTIFY voiceChanged)
    Q_PROPERTY(QString voiceStatus READ voiceStatus NOTIFY voiceChanged)
    Q_PROPERTY(bool showsVoiceError READ showsVoiceError NOTIFY voiceChanged)
public:
    InputBarModel(AppStore* store, UserDefaults* defaults, NotificationCenter* notifications,
                  QObject* parent = nullptr);

    // The voice engine whose command the field area shows (none: the field only).
    void setVoice(VoiceManager* voice);

    // Return in the field: starts a task with the trimmed text. True when the field
    // is to be emptied; false leaves what was typed (nothing but spaces, or a
    // task whose save failed).
    Q_INVOKABLE bool submit(const QString& text);
    // What the field keeps after an edit (`typedFieldText`): never more than a title
    // keeps, so what is typed is what is kept, and a key costs the same however
    // much was pasted before it.
    Q_INVOKABLE QString fitted(const QString& text) const;
    QStringList hotkeyKeys() const;
    bool voiceActive() const;
    bool listening() const;
    bool voiceDone() const;
    QString voiceStatus() const;
    bool showsVoiceError() const;
    // The microphone: starts or stops listening.
    Q_INVOKABLE void toggleListening();

Q_SIGNALS:
    void hotkeyChanged();
    void focusRequested();
    void voiceChanged();

private:
    QPointer<AppStore> m_store;
    QPointer<UserDefaults> m_defaults;
    QPointer<VoiceManager> m_voice;
};
