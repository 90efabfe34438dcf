import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Icons (Adwaita), by symbol name"

    Grid {
        columns: 8
        columnSpacing: 12
        rowSpacing: 10
        Repeater {
            model: Looks.symbolNames
            Row {
                required property string modelData
                spacing: 6
                width: 160
                Icon {
                    name: modelData
                    color: Theme.colors.ink
                }
                Text {
                    width: 134
                    text: modelData
                    elide: Text.ElideRight
                    font.family: Typography.monoFamily
                    font.pixelSize: 10
                    color: Theme.colors.inkSoft
                }
            }
        }
    }
}
