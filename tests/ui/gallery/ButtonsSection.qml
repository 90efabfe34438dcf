import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Buttons: rest · pressed · disabled (the pointer rests on the first tertiary)"

    Column {
        spacing: 10
        Repeater {
            model: [
                {kind: Looks.Accent, name: "Accent"},
                {kind: Looks.Secondary, name: "Secondary"},
                {kind: Looks.Tertiary, name: "Tertiary"},
                {kind: Looks.Destructive, name: "Destructive"},
                {kind: Looks.IconAction, name: "Icon action"},
            ]
            Row {
                required property var modelData
                required property int index
                spacing: 10
                PendroButton {
                    objectName: "button" + index
                    kind: modelData.kind
                    text: modelData.name
                    iconName: index === 0 ? "paperplane" : ""
                }
                PendroButton {
                    kind: modelData.kind
                    text: "Pressed"
                    down: true
                }
                PendroButton {
                    kind: modelData.kind
                    text: "Disabled"
                    enabled: false
                }
            }
        }
        PendroButton {
            kind: Looks.Secondary
            text: "A long label stays on one line and widens the button"
        }
    }
}
