import QtQuick
import Pendro

Rectangle {
    color: Qt.darker(Theme.colors.accent, 1.2)
}
