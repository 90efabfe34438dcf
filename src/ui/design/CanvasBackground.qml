import QtQuick
import Pendro

// The theme's canvas behind a page; fill the whole window with it, title bar
// included.
Rectangle {
    required property ThemeManager theme
    color: theme.colors.canvas
}
