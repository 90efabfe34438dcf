import QtQuick
import Pendro

// The plain card of the onboarding pages: `paper`, radius 14, a hairline outline,
// 16 of padding around a row of content.
Rectangle {
    id: card
    property real padding: 16
    default property alias content: inside.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: inside.childrenRect.height + 2 * padding
    radius: 14
    color: Theme.colors.paper
    border.width: 0.5
    border.color: Theme.colors.hairline
    antialiasing: true

    Item {
        id: inside
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: childrenRect.height
    }
}
