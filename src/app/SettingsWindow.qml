import QtQuick
import Pendro

// The settings window: the voice settings, with the voice engine only.
Window {
    id: settings
    required property ThemeManager theme
    required property var voice

    objectName: "settingsWindow"
    title: "Settings"
    width: 560
    height: 480
    minimumWidth: 420
    minimumHeight: 320
    color: theme.colors.canvas

    VoiceSettingsView {
        anchors.fill: parent
        theme: settings.theme
        voice: settings.voice
    }
}
