import QtQuick
import Pendro

// The settings page: the theme, the tray item, the push-to-talk keys beside the
// main window's shortcuts, and the version with the update check. Every control
// binds straight to its setting; the services that use a setting read it
// themselves, so a change applies at once everywhere.
PageScaffold {
    id: page
    objectName: "settingsPage"
    required property SettingsModel settings
    // The updater: `canCheckForUpdates`, `aboutText`, `cannotCheckReason` and `checkForUpdates()`.
    required property QtObject updates

    PageHeader {
        width: parent.width
        section: "PREFERENCES"
        title: "Settings"
    }

    Column {
        width: parent.width
        spacing: 40

        PageSection {
            width: parent.width
            label: "Appearance"
            SectionCard {
                width: parent.width
                SettingsRow {
                    width: parent.width
                    label: "Theme"
                    hint: "Follow system or choose manually."
                    naturalControlWidth: true
                    PendroSegmented {
                        objectName: "themeControl"
                        width: implicitWidth
                        options: page.settings.themeOptions
                        selection: Theme.manager.mode
                        onChosen: value => Theme.manager.mode = value
                        Accessible.name: "Theme"
                    }
                }
            }
        }

        PageSection {
            width: parent.width
            label: "Tray"
            SectionCard {
                width: parent.width
                SettingsRow {
                    objectName: "trayRow"
                    width: parent.width
                    label: "Show in tray"
                    hint: "The running task and its time, with stop, done and switch, without opening the window."
                          + (page.settings.trayHostPresent ? "" : "\nThis desktop has no tray: the item shows once one starts.")
                    naturalControlWidth: true
                    PendroSwitch {
                        objectName: "menuBarSwitch"
                        checked: page.settings.menuBarEnabled
                        onSwitched: on => page.settings.menuBarEnabled = on
                        Accessible.name: "Show in tray"
                    }
                }
            }
        }

        PageSection {
            width: parent.width
            label: "Shortcuts"
            SectionCard {
                id: shortcuts
                width: parent.width
                SettingsRow {
                    width: parent.width
                    label: "Push-to-talk"
                    hint: "Hold the keys anywhere to log what you're doing by voice."
                    naturalControlWidth: true
                    PushToTalkPickerView {
                        picker: page.settings.picker
                    }
                }
                Repeater {
                    model: page.settings.shortcutRows
                    Column {
                        id: shortcutRow
                        required property var modelData
                        width: shortcuts.width
                        ThemeDivider { width: parent.width }
                        SettingsRow {
                            width: parent.width
                            label: shortcutRow.modelData.label
                            hint: shortcutRow.modelData.hint
                            KbdChipRow {
                                glyphs: shortcutRow.modelData.chips
                            }
                        }
                    }
                }
            }
        }

        PageSection {
            width: parent.width
            label: "About"
            SectionCard {
                width: parent.width
                SettingsRow {
                    objectName: "aboutRow"
                    width: parent.width
                    label: "Version " + page.settings.versionString
                    hint: page.updates.aboutText
                    PendroButton {
                        objectName: "checkForUpdates"
                        kind: Looks.Secondary
                        iconName: "arrow.down.circle"
                        text: "Check for updates"
                        enabled: page.updates.canCheckForUpdates
                        Accessible.description: page.updates.cannotCheckReason
                        onClicked: page.updates.checkForUpdates()
                    }
                }
            }
        }
    }
}
