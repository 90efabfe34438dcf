import QtQuick
import Pendro

GallerySection {
    id: s
    title: "Page scaffold · header · section · settings rows · divider"

    PageScaffold {
        objectName: "scaffold"
        width: 1000
        height: 460
        theme: s.theme

        PageHeader {
            width: parent.width
            theme: s.theme
            section: "Settings"
            title: "Appearance"
            PendroButton {
                theme: s.theme
                kind: Looks.Tertiary
                text: "Export"
            }
        }
        PageSection {
            width: parent.width
            theme: s.theme
            label: "General"
            trailing: Text {
                text: "2 rows"
                font.family: Typography.uiFamily
                font.pixelSize: 12
                color: s.theme.colors.inkDim
            }
            CardSurface {
                width: parent.width
                height: rows.implicitHeight
                theme: s.theme
                stroke: s.theme.colors.hairline
                Column {
                    id: rows
                    width: parent.width
                    SettingsRow {
                        objectName: "rowWithHint"
                        width: parent.width
                        theme: s.theme
                        label: "Theme"
                        hint: "Follow the desktop, or always light or dark."
                        PendroButton {
                            theme: s.theme
                            kind: Looks.Secondary
                            text: "System"
                        }
                    }
                    ThemeDivider {
                        width: parent.width
                        theme: s.theme
                    }
                    SettingsRow {
                        width: parent.width
                        theme: s.theme
                        label: "Reduce motion follows the desktop"
                        PendroButton {
                            theme: s.theme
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
            theme: s.theme
            title: "Header without a section"
        }
    }
}
