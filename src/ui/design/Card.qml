import QtQuick
import Pendro

// A container on the card surface: an optional small label above the content.
// It takes the width it is given; the content sits at its leading edge.
Item {
    id: card
    // Empty: no label row.
    property string label
    // laid over the paper: a wash of Looks
    property color tint: "transparent"
    default property alias content: body.data
    readonly property pendroColors tc: Theme.colors

    implicitWidth: Math.max(labelText.implicitWidth, body.childrenRect.width) + 40
    implicitHeight: column.implicitHeight + 40
    Accessible.role: Accessible.Grouping
    Accessible.name: label

    CardSurface {
        anchors.fill: parent
        stroke: card.tc.hairline
        radius: 14
        lineWidth: 1
        tint: card.tint
    }

    Column {
        id: column
        x: 20
        y: 20
        width: card.width - 40
        spacing: 16

        Text {
            id: labelText
            width: parent.width
            visible: card.label.length > 0
            text: card.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Typography.font(Typo.CardLabel)
            color: Typography.color(Typo.CardLabel, card.tc)
        }
        Item {
            id: body
            width: parent.width
            height: childrenRect.height
            implicitHeight: childrenRect.height
        }
    }
}
