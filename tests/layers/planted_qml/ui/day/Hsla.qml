import QtQuick
import Pendro

Rectangle {
    color: Qt.hsla(0.5, 0.6, 0.3, 1)
}
