import QtQuick
import QtQuick.Layouts
import Pendro

// A row of the account page's cards: a label 140 wide, then the value (or the
// control the page puts here).
Item {
    id: row
    property string label: ""
    property string value: ""
    property string valueName: ""
    default property alias control: controlSlot.data

    implicitHeight: layout.implicitHeight + 28
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        TypoText {
            Layout.preferredWidth: 140
            Layout.alignment: Qt.AlignVCenter
            text: row.label
            typo: Typo.Caption
        }
        TypoText {
            objectName: row.valueName
            visible: row.value.length > 0
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            text: row.value
            typo: Typo.RowLabel
        }
        RowLayout {
            id: controlSlot
            visible: children.length > 0
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
