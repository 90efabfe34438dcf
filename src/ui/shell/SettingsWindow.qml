import QtQuick
import Pendro

// The settings window: the voice settings, as tall as they are (the screen
// allowing), opened centred on the main window.
Window {
    id: settings
    required property var voice
    required property VoiceSettingsModel voiceSettings

    objectName: "settingsWindow"
    title: "Voice Settings" // not the main window's settings page
    width: 640
    height: 480
    minimumWidth: 480
    minimumHeight: 240
    color: Theme.colors.canvas

    // Opens centred on the main window, inside its screen's usable area.
    function showOver(main) {
        WindowPlacement.centreOver(settings, main)
        show()
        raise()
        requestActivate()
    }
    // As tall as its content, which is measured as it is drawn and changes with
    // what the desktop answers: it grows and shrinks about its middle.
    Connections {
        target: view
        function onImplicitHeightChanged() { WindowPlacement.resizeAroundMiddle(settings, view.implicitHeight) }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: settings.close()
    }

    VoiceSettingsView {
        id: view
        anchors.fill: parent
        voiceSettings: settings.voiceSettings
    }
}
