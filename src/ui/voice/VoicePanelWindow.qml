import QtQuick
import QtQuick.Window
import Pendro

// The floating panel's window: invisible itself, it holds the voice pill at its
// right edge. `VoicePanel` makes it, sets its window flags and places it.
Window {
    id: panel
    required property ThemeManager theme
    Theme.manager: theme
    required property var voice
    // Without a compositor the shapes are drawn opaque (see `VoicePillContent`).
    property bool translucent: true
    readonly property alias pill: content

    width: 420
    height: 160
    color: translucent ? "transparent" : Theme.colors.paper
    title: "Pendro voice"

    VoicePillContent {
        id: content
        objectName: "voicePill"
        anchors.fill: parent
        translucent: panel.translucent
        phase: panel.voice ? panel.voice.phase : VoiceManager.Idle
        transcript: panel.voice ? panel.voice.transcript : ""
        doneText: panel.voice ? panel.voice.doneText : ""
        error: panel.voice ? panel.voice.error : ""
    }
}
