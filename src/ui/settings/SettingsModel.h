#pragma once

#include "PushToTalkPicker.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class TrayItem;
class UserDefaults;
class VoiceManager;

// What the settings page binds to beyond the theme: the tray item's key and
// whether the desktop has a tray, the push-to-talk picker, the shortcut reference and this build's version. It keeps
// no copy of a setting: reads go to the defaults store, whose every change is
// announced, and the services that use a key read it themselves.
class SettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    Q_PROPERTY(bool menuBarEnabled READ menuBarEnabled WRITE setMenuBarEnabled NOTIFY menuBarEnabledChanged)
    Q_PROPERTY(bool trayHostPresent READ trayHostPresent NOTIFY trayHostPresentChanged)
    Q_PROPERTY(PushToTalkPicker* picker READ picker CONSTANT)
    Q_PROPERTY(QVariantList themeOptions READ themeOptions CONSTANT)
    Q_PROPERTY(QVariantList shortcutRows READ shortcutRows CONSTANT)
    Q_PROPERTY(QString versionString READ versionString CONSTANT)
public:
    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        VoiceManager* voice = nullptr;
        QString version; // empty when unknown
        QString build;
        HeldModifierKeys* heldKeys = nullptr; // what the picker records from; none: nothing is ever held
        TrayItem* tray = nullptr;             // none: this desktop has no tray
    };

    explicit SettingsModel(const Dependencies& deps, QObject* parent = nullptr);

    // True when absent or not a Boolean.
    bool menuBarEnabled() const;
    void setMenuBarEnabled(bool on);
    // Whether this desktop shows tray items now.
    bool trayHostPresent() const;
    PushToTalkPicker* picker() { return &m_picker; }
    // { label, icon, value } for the theme control.
    static QVariantList themeOptions();
    // { label, hint, chips } of the main window's shortcuts.
    static QVariantList shortcutRows();
    // "1.4 (57)"; "?" in place of a part that is unknown.
    QString versionString() const;

Q_SIGNALS:
    void menuBarEnabledChanged();
    void trayHostPresentChanged();

private:
    Dependencies m_deps;
    PushToTalkPicker m_picker;
};
