import QtQuick
import Pendro

// A small busy sign: three dots that fade in turn while visible and their window
// exposed (still with reduced motion).
Row {
    id: dots
    property int phase: 0

    spacing: 3
    width: 16
    height: 16
    Accessible.role: Accessible.Animation
    Accessible.name: "Working"

    WindowExposure { id: exposure; window: dots.Window.window }
    Timer {
        interval: 300
        repeat: true
        running: dots.visible && exposure.exposed && !Theme.reduceMotion
        onTriggered: dots.phase = (dots.phase + 1) % 3
    }
    Repeater {
        model: 3
        Rectangle {
            required property int index
            anchors.verticalCenter: parent.verticalCenter
            width: 3.3
            height: 3.3
            radius: 1.65
            color: Theme.colors.inkSoft
            opacity: index === dots.phase ? 1 : 0.35
        }
    }
}
