import QtQuick
import Pendro

// The settings window: the voice settings.
Window {
    id: settings
    required property ThemeManager theme
    required property var voice
    required property VoiceSettingsModel voiceSettings

    objectName: "settingsWindow"
    title: "Settings"
    width: 560
    height: 480
    minimumWidth: 420
    minimumHeight: 320
    color: theme.colors.canvas

    // Opens centred on the main window, inside its screen's usable area.
    function showOver(main) {
        WindowPlacement.centreOver(settings, main)
        show()
        raise()
        requestActivate()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: settings.close()
    }

    VoiceSettingsView {
        anchors.fill: parent
        theme: settings.theme
        voiceSettings: settings.voiceSettings
    }
}
