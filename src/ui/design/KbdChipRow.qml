import QtQuick
import Pendro

// A key combination: keycaps joined by "+"; glyphs in square caps, words in wide ones.
Row {
    id: row
    property var glyphs: []

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: glyphs.join("+")

    Repeater {
        model: row.glyphs
        Row {
            required property int index
            required property string modelData
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: parent.index > 0
                text: "+"
                textFormat: Text.PlainText
                font: Typography.font(Typo.Footnote)
                color: Theme.colors.inkDim
            }
            KbdChip {
                anchors.verticalCenter: parent.verticalCenter
                label: parent.modelData
                // a key named by a word ("Ctrl") gets the padded keycap
                wide: parent.modelData.length > 1
            }
        }
    }
}
