import QtQuick
import Pendro

// A thin themed line between sections, as wide as it is laid out.
Rectangle {
    implicitHeight: 1
    height: 1
    color: Theme.colors.divider
}
