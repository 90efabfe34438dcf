import QtQuick
import QtQuick.Templates as T
import Pendro

// A text button in one of the five styles (Looks.Accent, Secondary, Tertiary,
// Destructive, IconAction). Hover animates; press and enabled changes do not.
// The label stays on one line and widens the button.
T.AbstractButton {
    id: control
    property int kind: Looks.Accent
    // A symbol before the label (accent buttons).
    property string iconName: ""
    property real iconSize: 13
    // A spinner takes the symbol's place while the action runs.
    property bool busy: false
    property real iconSpacing: 6
    // The symbol after the label ("Next ›").
    property bool iconTrailing: false

    readonly property bool iconAction: kind === Looks.IconAction
    // the looks at rest and under the pointer; hover eases between them, while
    // pressing and enabling change both at once
    readonly property buttonLook rest: Looks.button(kind, Theme.colors, false, down, enabled)
    readonly property buttonLook hot: Looks.button(kind, Theme.colors, true, down, enabled)
    property real hoverAmount: hover.hovered ? 1 : 0
    Behavior on hoverAmount { NumberAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad } }

    readonly property color foreground: Looks.mix(rest.foreground, hot.foreground, hoverAmount)
    readonly property color fill: Looks.mix(rest.background, hot.background, hoverAmount)
    readonly property color hoverFill: Looks.mix(rest.hoverFill, hot.hoverFill, hoverAmount)
    readonly property color stroke: Looks.mix(rest.stroke, hot.stroke, hoverAmount)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    leftPadding: iconAction ? 8 : 16
    rightPadding: iconAction ? 8 : 16
    topPadding: iconAction ? 5 : 0
    bottomPadding: iconAction ? 5 : 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: iconAction ? implicitContentHeight + topPadding + bottomPadding : 40
    opacity: rest.opacity
    Accessible.name: text

    // A button stretched wider than its label keeps the label in its middle.
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Row {
            id: label
            anchors.centerIn: parent
            spacing: control.iconSpacing
            layoutDirection: control.iconTrailing ? Qt.RightToLeft : Qt.LeftToRight
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName.length > 0 && !control.iconAction && !control.busy
                name: control.iconName
                color: control.foreground
                width: control.iconSize
                height: control.iconSize
            }
            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.busy
                color: control.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                maximumLineCount: 1
                color: control.foreground
                font: Typography.font(control.iconAction ? (control.kind === Looks.Accent ? Typo.IconActionAccentLabel : Typo.MiniLabel) : (control.kind === Looks.Accent ? Typo.RowLabelBold : Typo.RowLabel))
            }
        }
    }

    // A layer that shows nothing is left out of the scene: each rounded one drawn
    // costs the software renderer a picture of its corners.
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: control.fill
            visible: color.a > 0
            antialiasing: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: control.hoverFill
            visible: color.a > 0
            antialiasing: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            visible: control.rest.strokeWidth > 0
            border.width: control.rest.strokeWidth
            border.color: control.stroke
            antialiasing: true
        }
        FocusRing { target: control; cornerRadius: 8 }
    }

    ReturnClicks { button: control }
    HoverHandler { id: hover }
    HoverCursor {
        hovered: hover.hovered
        enabled: control.enabled
    }
}
