import QtQuick
import Pendro

Rectangle {
    border.color: Qt.alpha(Theme.colors.accent, 0.3)
}
