import QtQuick

// The place of a named symbol, at its size and colour. It shows a close text glyph
// until the shared icon set draws the symbol itself.
Item {
    id: slot
    property string iconName
    property real size: 12
    property color color: "black"
    property int weight: Font.Normal

    implicitWidth: size
    implicitHeight: size

    Text {
        anchors.centerIn: parent
        text: ({
            "calendar": "\u25A6",
            "chevron.down": "\u2304",
            "chevron.left": "\u2039",
            "chevron.right": "\u203A",
            "circle.lefthalf.filled": "\u25D0",
            "sun.max": "\u2600",
            "moon": "\u263E"
        })[slot.iconName] ?? ""
        textFormat: Text.PlainText
        color: slot.color
        font.pixelSize: slot.size * 1.3
        font.weight: slot.weight
    }
}
