import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Aurora background · hero glow"

    Row {
        spacing: 24
        AuroraBackground {
            width: 600
            height: 390
            visible: s.gallery.backgrounds
        }
        Rectangle {
            width: 600
            height: 390
            clip: true
            visible: s.gallery.backgrounds
            color: Theme.colors.canvas
            HeroGlow {
                anchors.centerIn: parent
            }
        }
    }
}
