import QtQuick
import Pendro

// The settings window's content: voice widget, push-to-talk keys, media pausing and
// permissions, from the voice engine. Yet to be built.
PageScaffold {
    id: view
    objectName: "voiceSettings"
    required property var voice

    PageHeader {
        width: parent.width
        theme: view.theme
        section: "settings"
        title: "Voice"
    }
}
