import QtQuick
import Pendro

// CSV, JSON and PDF export of the report shown; a note first while a custom
// period is longer than export allows.
Row {
    id: row
    objectName: "exportRow"
    required property ThemeManager theme
    required property ReportsPageModel model
    layoutDirection: Qt.RightToLeft
    spacing: 8

    // right to left: PDF, JSON, CSV, then the note at the far left
    Repeater {
        model: [
            { title: "PDF", icon: "doc.richtext", format: 2 },
            { title: "JSON", icon: "curlybraces", format: 1 },
            { title: "CSV", icon: "tablecells", format: 0 }
        ]
        PendroButton {
            required property var modelData
            objectName: "export" + modelData.title
            anchors.verticalCenter: parent.verticalCenter
            theme: row.theme
            kind: Looks.Secondary
            text: modelData.title
            iconName: modelData.icon
            iconSize: 12
            enabled: !row.model.exportDisabled
            Accessible.name: "Export " + modelData.title
            onClicked: row.model.period.exportReport(modelData.format)
        }
    }
    Text {
        objectName: "exportCapped"
        anchors.verticalCenter: parent.verticalCenter
        visible: row.model.period.exportCapped
        text: "Export capped at 1 year"
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: row.theme.colors.inkDim
    }
}
