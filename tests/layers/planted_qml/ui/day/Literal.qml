import QtQuick
import Pendro

Rectangle {
    color: "transparent"
    border.color: "#1F6F73"
}
