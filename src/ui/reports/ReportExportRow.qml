import QtQuick
import Pendro

// CSV, JSON and PDF export of the report shown; a note first while a custom
// period is longer than export allows. The row keeps to the right end of its
// place, and its buttons are read and reached by Tab left to right.
Item {
    id: row
    objectName: "exportRow"
    required property ReportsPageModel model
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    Row {
        id: content
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        TypoText {
            objectName: "exportCapped"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.model.periodExport.capped
            text: "Export capped at 1 year"
            typo: Typo.Footnote
        }
        Repeater {
            model: [
                { title: "CSV", icon: "tablecells", format: 0 },
                { title: "JSON", icon: "curlybraces", format: 1 },
                { title: "PDF", icon: "doc.richtext", format: 2 }
            ]
            PendroButton {
                required property var modelData
                objectName: "export" + modelData.title
                anchors.verticalCenter: parent.verticalCenter
                kind: Looks.Secondary
                text: modelData.title
                iconName: modelData.icon
                iconSize: 12
                enabled: !row.model.periodExport.disabled
                Accessible.name: "Export " + modelData.title
                onClicked: row.model.periodExport.start(modelData.format)
            }
        }
    }
}
