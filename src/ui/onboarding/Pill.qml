import QtQuick
import QtQuick.Templates as T
import Pendro

// One answer of a profile question.
T.AbstractButton {
    id: pill
    property bool selected: false
    readonly property pendroColors tc: Theme.colors
    // chosen, it is drawn as an accent button
    readonly property buttonLook chosenLook: Looks.button(Looks.Accent, tc, false, false, true)

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checked: selected

    contentItem: TypoText {
        text: pill.text
        color: pill.selected ? pill.chosenLook.foreground : pill.tc.ink
        typo: pill.selected ? Typo.RowLabelBold : Typo.Detail
    }
    background: Rectangle {
        radius: height / 2
        color: pill.selected ? pill.tc.accent : pill.tc.paper
        border.width: 0.5
        border.color: pill.selected ? pill.tc.accent : pill.tc.hairline
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            visible: pill.visualFocus
            border.width: 2
            border.color: pill.tc.accent
        }
    }
    HoverCursor {
        hovered: pill.hovered
        enabled: pill.enabled
    }
}
