import QtQuick
import Pendro

// Every shared component on one sheet. Each section is a file of this folder,
// listed in `sections`; a new group of components is one more file.
Rectangle {
    id: gallery
    property list<string> sections: [
        "TypographySection.qml",
        "ButtonsSection.qml",
        "HoverSection.qml",
        "MotionSection.qml",
        "ScaffoldSection.qml",
        "BackgroundsSection.qml",
        "IconsSection.qml",
    ]
    // the bench turns the animated parts off and on
    property bool runningRing: true
    property bool backgrounds: true

    width: 1440
    height: flow.implicitHeight + 48
    color: Theme.colors.canvas

    Flow {
        id: flow
        x: 24
        y: 24
        width: gallery.width - 48
        spacing: 24

        Repeater {
            model: gallery.sections
            Loader {
                required property string modelData
                Component.onCompleted: setSource(Qt.resolvedUrl(modelData), {gallery: gallery})
                onStatusChanged: if (status === Loader.Error) console.error("gallery section failed:", modelData)
            }
        }
    }
}
