import QtQuick
import Pendro

// A small indeterminate progress spinner: a three-quarter ring turning in its
// 14 × 14 frame. It turns only while it is visible.
Item {
    id: spinner
    WindowExposure { id: exposure; window: spinner.Window.window }
    property color color: "black"
    property real diameter: 8

    implicitWidth: 14
    implicitHeight: 14
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Working"

    Canvas {
        id: ring
        anchors.centerIn: parent
        width: spinner.diameter
        height: spinner.diameter
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 1.5
            ctx.strokeStyle = spinner.color
            ctx.lineCap = "round"
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, (width - ctx.lineWidth) / 2, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        Connections {
            target: spinner
            function onColorChanged() { ring.requestPaint() }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible && exposure.exposed
        }
    }
}
