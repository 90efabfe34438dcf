import QtQuick

// The design system may work out its own colours and sizes.
Rectangle {
    color: Qt.rgba(0, 0, 0, 0.2)
    border.color: Qt.tint(Qt.alpha("#1F6F73", 0.3), Qt.lighter(Qt.darker("white")))
    gradient: Gradient {
        GradientStop { color: Qt.hsla(0.5, 0.6, 0.3, 1) }
        GradientStop { color: Qt.hsva(0.5, 0.6, 0.3, 1) }
    }
    Text { text: "fine"; font.pixelSize: 13 }
    Text {
        text: "fine"
        font: Qt.font({ pointSize: 10 })
        lineHeight: 18
    }
    Text { text: "fine"; font.weight: Font.Bold }
}
