import QtQuick
import Pendro

Rectangle {
    color: Qt.tint(Theme.colors.paper, Theme.colors.divider)
}
