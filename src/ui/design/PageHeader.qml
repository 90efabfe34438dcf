import QtQuick
import QtQuick.Layouts
import Pendro

// The top of a page: an optional small section label over the large title, and
// whatever the page puts at the right end, all sitting on one bottom line.
Item {
    id: root
    property string section: ""
    property string title: ""
    default property alias trailing: trailingSlot.data

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top }
        spacing: 16

        ColumnLayout {
            Layout.alignment: Qt.AlignBottom
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 8

            TypoText {
                objectName: "headerSection"
                Layout.fillWidth: true
                visible: root.section.length > 0
                typo: Typo.SectionLabel
                text: root.section
            }
            TypoText {
                objectName: "headerTitle"
                Layout.fillWidth: true
                typo: Typo.PageTitle
                text: root.title
                Accessible.role: Accessible.Heading
            }
        }
        // the flexible space: at least 16, the title block takes the rest
        Item {
            Layout.minimumWidth: 16
            Layout.preferredWidth: 16
        }
        Row {
            id: trailingSlot
            Layout.alignment: Qt.AlignBottom
        }
    }
}
