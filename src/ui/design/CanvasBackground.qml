import QtQuick
import Pendro

// The theme's canvas behind a page; fill the whole window with it, title bar
// included.
Rectangle {
    color: Theme.colors.canvas
}
