import QtQuick
import Pendro

// A thin themed line between sections, as wide as it is laid out.
Rectangle {
    required property ThemeManager theme
    implicitHeight: 1
    height: 1
    color: theme.colors.divider
}
