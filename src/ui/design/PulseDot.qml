import QtQuick
import QtQuick.Window
import Pendro

// A 6-point accent dot whose halo grows and fades out every 1.6 s: a marker for
// something live. With reduced motion it is a still dot.
Item {
    id: dot
    readonly property pendroColors tc: Theme.colors
    // Set once, when the dot is first shown: a later change of the setting does
    // not stop a running pulse.
    property bool pulsing: false
    // Drawn at its size rather than scaled: a scaled small disc turns jagged.
    property real dotSize: 6

    implicitWidth: Math.max(16, dotSize * 2 + 4)
    implicitHeight: implicitWidth
    Accessible.role: Accessible.Indicator
    Accessible.name: "Live"

    Component.onCompleted: pulsing = !Theme.reduceMotion

    WindowExposure { id: exposure; window: dot.Window.window }
    Pacer {
        id: halo
        // Only while it can be seen: a hidden dot or a window off screen (closed,
        // minimised, covered, on another workspace) costs nothing. The breathing
        // ring's rate: their ticks make shared frames.
        running: dot.pulsing && dot.visible && exposure.exposed
        period: 1600
        maxFps: 10
    }
    PulseHalo {
        objectName: "halo"
        anchors.centerIn: parent
        width: dot.dotSize
        height: dot.dotSize
        color: Looks.wash(Looks.Lit, dot.tc)
        // its node follows the pulse while drawing
        pulse: halo
    }
    Rectangle {
        anchors.centerIn: parent
        width: dot.dotSize
        height: dot.dotSize
        radius: dot.dotSize / 2
        antialiasing: true
        color: dot.tc.accent
    }
}
