import QtQuick
import QtQuick.Layouts
import Pendro

// A labelled section of a page: the label line (with what the page puts at its
// right end) and, 10 below, the section's content at full width.
Column {
    id: root
    property string label: ""
    property alias trailing: trailingSlot.data
    default property alias content: body.data

    spacing: 10

    RowLayout {
        width: root.width
        spacing: 12

        TypoText {
            objectName: "sectionLabel"
            Layout.alignment: Qt.AlignBaseline
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            typo: Typo.SectionLabel
            text: root.label
            Accessible.role: Accessible.Heading
        }
        Item {
            Layout.minimumWidth: 12
            Layout.preferredWidth: 12
        }
        Row {
            id: trailingSlot
            Layout.alignment: Qt.AlignBaseline
            // on the label's baseline: that of the first thing put here
            baselineOffset: children.length > 0 ? children[0].y + children[0].baselineOffset : 0
        }
    }
    Column {
        id: body
        width: root.width
    }
}
