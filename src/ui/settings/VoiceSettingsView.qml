import QtQuick
import QtQuick.Layouts
import Pendro

// The settings window's content: the voice widget's switch, the push-to-talk
// keys as stored (changed on the settings page), what push-to-talk has of this
// desktop with a way to fix what is missing, and the media switch. Read afresh
// each time the window shows. The window is its own: narrow margins, no page band.
PageScaffold {
    id: view
    objectName: "voiceSettings"
    required property VoiceSettingsModel voiceSettings
    readonly property pendroColors tc: Theme.colors
    topMargin: 24
    sideMargin: 24
    bottomMargin: 24

    Binding {
        target: view.voiceSettings
        property: "shown"
        value: view.visible && view.Window.visibility !== Window.Hidden
    }

    Column {
        width: parent.width
        spacing: 28

        PageSection {
            width: parent.width
            label: "Voice Widget"
            SectionCard {
                id: widgetCard
                width: parent.width
                SettingsRow {
                    width: parent.width
                    label: "Enable voice widget"
                    naturalControlWidth: true
                    PendroSwitch {
                        objectName: "voiceEnabledSwitch"
                        checked: view.voiceSettings.voiceEnabled
                        onSwitched: on => view.voiceSettings.voiceEnabled = on
                        Accessible.name: "Enable voice widget"
                    }
                }
                ThemeDivider { width: parent.width }
                SettingsRow {
                    width: parent.width
                    label: "Shortcut"
                    naturalControlWidth: true
                    TypoText {
                        objectName: "shortcutText"
                        text: view.voiceSettings.shortcutText
                        typo: Typo.Detail
                        color: view.tc.inkSoft
                    }
                }
                Repeater {
                    model: view.voiceSettings.permissions
                    Column {
                        id: permission
                        required property var modelData
                        required property int index
                        width: widgetCard.width
                        ThemeDivider { width: parent.width }
                        SettingsRow {
                            objectName: "permission-" + permission.index
                            width: parent.width
                            label: permission.modelData.title
                            hint: permission.modelData.steps
                            naturalControlWidth: true
                            Accessible.role: Accessible.StaticText
                            Accessible.name: permission.modelData.title + ": " + permission.modelData.text
                            Row {
                                spacing: 8
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8
                                    height: 8
                                    radius: 4
                                    color: permission.modelData.granted ? view.tc.success : view.tc.danger
                                }
                                TypoText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, 180)
                                    text: permission.modelData.text
                                    typo: Typo.Detail
                                    color: view.tc.inkSoft
                                }
                                PendroButton {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: permission.modelData.canOpen
                                    kind: Looks.Secondary
                                    text: "Open Settings"
                                    Accessible.name: "Open Settings for " + permission.modelData.title
                                    onClicked: view.voiceSettings.openSettings(permission.index)
                                }
                            }
                        }
                    }
                }
            }
            TypoText {
                objectName: "voiceFooter"
                width: parent.width
                topPadding: 8
                text: view.voiceSettings.footerText
                wrapMode: Text.WordWrap
                typo: Typo.Footnote
            }
        }

        PageSection {
            width: parent.width
            label: "Behavior"
            SectionCard {
                width: parent.width
                SettingsRow {
                    width: parent.width
                    label: "Media"
                    hint: "Pause media players while recording"
                    naturalControlWidth: true
                    PendroSwitch {
                        objectName: "pauseMediaSwitch"
                        checked: view.voiceSettings.pauseMedia
                        onSwitched: on => view.voiceSettings.pauseMedia = on
                        Accessible.name: "Pause media players while recording"
                    }
                }
                ThemeDivider { width: parent.width }
                SettingsRow {
                    width: parent.width
                    label: "Position"
                    hint: "Right edge, vertically centered"
                }
                ThemeDivider { width: parent.width }
                SettingsRow {
                    width: parent.width
                    label: "Close window"
                    hint: "Voice widget stays active"
                }
            }
        }
    }
}
