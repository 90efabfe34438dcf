import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Page scaffold · header · section · settings rows · divider"

    PageScaffold {
        objectName: "scaffold"
        width: 1000
        height: 460

        PageHeader {
            width: parent.width
            section: "Settings"
            title: "Appearance"
            PendroButton {
                kind: Looks.Tertiary
                text: "Export"
            }
        }
        PageSection {
            width: parent.width
            label: "General"
            trailing: Text {
                text: "2 rows"
                font.family: Typography.uiFamily
                font.pixelSize: 12
                color: Theme.colors.inkDim
            }
            CardSurface {
                width: parent.width
                height: rows.implicitHeight
                stroke: Theme.colors.hairline
                Column {
                    id: rows
                    width: parent.width
                    SettingsRow {
                        objectName: "rowWithHint"
                        width: parent.width
                        label: "Theme"
                        hint: "Follow the desktop, or always light or dark."
                        PendroButton {
                            kind: Looks.Secondary
                            text: "System"
                        }
                    }
                    ThemeDivider {
                        width: parent.width
                    }
                    SettingsRow {
                        width: parent.width
                        label: "Reduce motion follows the desktop"
                        PendroButton {
                            kind: Looks.IconAction
                            text: "ON"
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 24 }
        PageHeader {
            width: parent.width
            title: "Header without a section"
        }
    }
}
