import QtQuick

// The design system may work out its own colours and sizes.
Rectangle {
    color: Qt.rgba(0, 0, 0, 0.2)
    Text { text: "fine"; font.pixelSize: 13 }
}
