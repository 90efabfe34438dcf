import QtQuick
import QtQuick.Window
import Pendro

// A 6-point accent dot whose halo grows and fades out every 1.6 s: a marker for
// something live. With reduced motion it is a still dot.
Item {
    id: dot
    required property ThemeManager theme
    readonly property var tc: theme.colors
    // Set once, when the dot is first shown: a later change of the setting does
    // not stop a running pulse.
    property bool pulsing: false

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Indicator
    Accessible.name: "Live"

    Component.onCompleted: pulsing = !theme.reduceMotion

    Rectangle {
        id: halo
        anchors.centerIn: parent
        width: 6
        height: 6
        radius: 3
        color: Qt.rgba(dot.tc.accent.r, dot.tc.accent.g, dot.tc.accent.b, 0.35)
        opacity: 0.8
    }
    Rectangle {
        anchors.centerIn: parent
        width: 6
        height: 6
        radius: 3
        color: dot.tc.accent
    }

    ParallelAnimation {
        loops: Animation.Infinite
        // Only while it can be seen: a hidden dot or a minimised window costs nothing.
        running: dot.pulsing && dot.visible && dot.Window.window !== null
                 && dot.Window.window.visibility !== Window.Minimized && dot.Window.window.visibility !== Window.Hidden
        onRunningChanged: if (!running) { halo.scale = 1; halo.opacity = 0.8 }
        NumberAnimation { target: halo; property: "scale"; from: 1; to: 2.6; duration: 1600; easing.type: Easing.OutQuad }
        NumberAnimation { target: halo; property: "opacity"; from: 0.8; to: 0; duration: 1600; easing.type: Easing.OutQuad }
    }
}
