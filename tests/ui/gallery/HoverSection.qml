import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Hover: icon tints · surface"

    Row {
        spacing: 16
        Repeater {
            model: [
                {tint: Looks.Neutral, icon: "xmark", name: "Close"},
                {tint: Looks.AccentTint, icon: "pencil", name: "Edit"},
                {tint: Looks.DangerTint, icon: "trash", name: "Delete"},
            ]
            IconHover {
                required property var modelData
                required property int index
                objectName: "iconHover" + index
                anchors.verticalCenter: parent.verticalCenter
                theme: s.theme
                tint: modelData.tint
                accessibleName: modelData.name
                Icon {
                    name: modelData.icon
                    color: s.theme.colors.inkSoft
                    width: 14
                    height: 14
                }
            }
        }
        CardSurface {
            width: 220
            height: 56
            theme: s.theme
            stroke: s.theme.colors.hairline
            TypoText {
                anchors.centerIn: parent
                theme: s.theme
                typo: Typo.Body
                text: "Surface with hover"
            }
            SurfaceHover {
                objectName: "surfaceHover"
                anchors.fill: parent
                theme: s.theme
                radius: 14
                strength: 0.05
            }
        }
        CardSurface {
            width: 160
            height: 56
            theme: s.theme
            TypoText {
                anchors.centerIn: parent
                theme: s.theme
                typo: Typo.Caption
                text: "No stroke"
            }
        }
    }
}
