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
            theme: s.theme
        }
        Rectangle {
            width: 600
            height: 390
            clip: true
            visible: s.gallery.backgrounds
            color: s.theme.colors.canvas
            HeroGlow {
                anchors.centerIn: parent
                theme: s.theme
            }
        }
    }
}
