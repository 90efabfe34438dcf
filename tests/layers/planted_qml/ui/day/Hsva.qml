import QtQuick
import Pendro

Rectangle {
    color: Qt.hsva(0.5, 0.6, 0.3, 1)
}
