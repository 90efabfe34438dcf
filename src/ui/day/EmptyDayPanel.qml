import QtQuick
import Pendro

// In place of the cards when the viewed day has none: on today's single day the
// push-to-talk gesture, elsewhere that nothing was tracked.
Item {
    id: panel
    // The breath is drawn only while the window is on screen.
    WindowExposure { id: exposure; window: panel.Window.window }
    required property DayView day
    readonly property pendroColors tc: Theme.colors
    property bool breathing: false

    implicitHeight: stack.implicitHeight + 72
    Component.onCompleted: breathing = !Theme.reduceMotion

    // The dashed outline; its picture is the panel's size, so it is made only while
    // the panel shows.
    Loader {
        anchors.fill: parent
        active: panel.visible
        sourceComponent: Canvas {
            property color stroke: panel.tc.hairline
            onStrokeChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = stroke
                ctx.lineWidth = 1
                ctx.setLineDash([6, 6])
                ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 14, 14)
                ctx.stroke()
            }
        }
    }

    Column {
        id: stack
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 14

        Row {
            visible: panel.day.hintToday
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            TypoText { anchors.verticalCenter: parent.verticalCenter; text: panel.day.hintHold; typo: Typo.Detail; color: panel.tc.inkSoft }
            KbdChipRow {
                id: chips
                objectName: "hintChips"
                anchors.verticalCenter: parent.verticalCenter
                glyphs: panel.day.hintKeys
                SequentialAnimation on scale {
                    running: panel.breathing && panel.visible && exposure.exposed
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 1.04; duration: 1600; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 1.04; to: 1; duration: 1600; easing.type: Easing.InOutQuad }
                }
            }
            TypoText { anchors.verticalCenter: parent.verticalCenter; text: panel.day.hintSay; typo: Typo.Detail; color: panel.tc.inkSoft }
        }
        Column {
            visible: panel.day.hintToday
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Repeater {
                model: panel.day.hintExamples
                TypoText {
                    required property string modelData
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData
                    typo: Typo.RowLabel
                    opacity: 0.75
                }
            }
        }
        TypoText {
            visible: panel.day.hintToday
            anchors.horizontalCenter: parent.horizontalCenter
            text: panel.day.hintType
            typo: Typo.Caption
            color: panel.tc.inkDim
        }
        TypoText {
            objectName: "noTimeText"
            visible: !panel.day.hintToday
            anchors.horizontalCenter: parent.horizontalCenter
            text: panel.day.hintNoTime
            typo: Typo.Detail
            color: panel.tc.inkSoft
        }
    }
}
