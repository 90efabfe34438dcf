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
                tint: modelData.tint
                accessibleName: modelData.name
                Icon {
                    name: modelData.icon
                    color: Theme.colors.inkSoft
                    width: 14
                    height: 14
                }
            }
        }
        CardSurface {
            width: 220
            height: 56
            stroke: Theme.colors.hairline
            TypoText {
                anchors.centerIn: parent
                typo: Typo.Body
                text: "Surface with hover"
            }
            SurfaceHover {
                objectName: "surfaceHover"
                anchors.fill: parent
                radius: 14
                strength: 0.05
            }
        }
        CardSurface {
            width: 160
            height: 56
            TypoText {
                anchors.centerIn: parent
                typo: Typo.Caption
                text: "No stroke"
            }
        }
    }
}
