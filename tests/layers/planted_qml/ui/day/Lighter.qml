import QtQuick
import Pendro

Rectangle {
    color: Qt.lighter(Theme.colors.accent)
}
