import QtQuick
import QtQuick.Templates as T
import Pendro

// An on/off switch: a rounded track in the accent colour when on, with a white
// knob. The caller owns the value: it binds `checked` and takes `switched` to
// change it (a click never breaks that binding). Space switches; the focus
// draws a ring.
T.AbstractButton {
    id: control
    readonly property pendroColors tc: Theme.colors

    signal switched(bool on)
    onClicked: switched(!checked)
    checkable: false

    implicitWidth: 36
    implicitHeight: 20
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        width: control.width
        height: control.height
        radius: height / 2
        color: control.checked ? control.tc.accent : Looks.wash(Looks.OffTrack, control.tc)
        border.width: control.activeFocus ? 2 : 0
        border.color: Qt.lighter(control.tc.accent, 1.3)
        opacity: control.enabled ? 1 : 0.55

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: parent.height - 4
            height: width
            radius: width / 2
            color: "white"
            Behavior on x {
                enabled: !Theme.reduceMotion
                NumberAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad }
            }
        }
    }
    contentItem: Item {}
}
