import QtQuick
import QtQuick.Templates as T
import Pendro

// The bottom bar's large buttons: the accent primary, or the quiet "Back" and
// "Skip for now".
T.AbstractButton {
    id: button
    property bool primary: false
    readonly property pendroColors tc: Theme.colors
    // the primary is drawn as an accent button, its own pressed fade aside
    readonly property buttonLook accentLook: Looks.button(Looks.Accent, tc, false, false, enabled)

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    leftPadding: primary ? 24 : 20
    rightPadding: leftPadding
    implicitWidth: Math.max(primary ? 140 : 110, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 48
    opacity: primary ? (down ? 0.85 : 1) : (!enabled ? 0.5 : down ? 0.85 : 1)
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: TypoText {
        text: button.text.toUpperCase()
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.primary ? button.accentLook.foreground : button.tc.inkSoft
        typo: button.primary ? Typo.BarButtonPrimary : Typo.BarButton
    }
    background: Rectangle {
        radius: 10
        color: button.primary ? button.accentLook.background : button.tc.chipBg
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 13
            color: "transparent"
            visible: button.visualFocus
            border.width: 2
            border.color: button.tc.accent
        }
    }
    ReturnClicks { button: button }
    HoverCursor {
        hovered: button.hovered
        enabled: button.enabled
    }
}
