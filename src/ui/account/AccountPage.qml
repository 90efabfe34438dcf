import QtQuick
import QtQuick.Layouts
import Pendro

// The account page: signed in, who the user is, the display name and the role,
// what this computer holds, sign-out and account deletion (each confirmed, with
// Cancel as the default answer); signed out, the sign-in page in its place. A
// build without a backend has no account: the page says where the data is kept.
Item {
    id: page
    objectName: "accountPage"
    required property SignInServices services
    readonly property AccountPageModel model: account
    readonly property pendroColors tc: Theme.colors

    AccountPageModel {
        id: account
        services: page.services
    }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: !page.services.hasBackend ? localContent
                       : account.signedIn ? signedInContent : signInContent
    }

    Component {
        id: localContent
        PageScaffold {

            PageHeader {
                width: parent.width
                section: "YOU"
                title: "Account"
            }

            SectionCard {
                width: parent.width
                TypoText {
                    objectName: "localNote"
                    x: 24
                    width: parent.width - 48
                    topPadding: 18
                    bottomPadding: 18
                    text: "This copy of Pendro keeps its data on this computer. There is no account to sign in to."
                    wrapMode: Text.WordWrap
                    typo: Typo.Detail
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    Component {
        id: signInContent
        SignInPage {
            services: page.services
            layout: "page"
        }
    }

    Component {
        id: signedInContent
        PageScaffold {

            PageHeader {
                width: parent.width
                section: "YOU"
                title: "Account"
                PendroButton {
                    objectName: "signOutButton"
                    kind: Looks.Secondary
                    iconName: "rectangle.portrait.and.arrow.right"
                    text: account.signOutLabel
                    enabled: !account.signingOut
                    onClicked: signOutDialog.open()
                }
            }

            Column {
                width: parent.width
                spacing: 40

                AccountIdentityCard {
                    width: parent.width
                    account: page.model
                }

                PageSection {
                    width: parent.width
                    label: "Profile"
                    AccountProfileCard {
                        width: parent.width
                        account: page.model
                    }
                }

                PageSection {
                    width: parent.width
                    label: "Storage & sync"
                    SectionCard {
                        objectName: "storageCard"
                        width: parent.width
                        RowLayout {
                            x: 18
                            width: parent.width - 36
                            height: implicitHeight + 36
                            spacing: 14
                            Repeater {
                                model: [
                                    { label: "Cached tasks", value: account.taskCount },
                                    { label: "Entries", value: account.entryCount },
                                    { label: "Logs", value: account.logCount },
                                ]
                                Column {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    Layout.alignment: Qt.AlignVCenter
                                    spacing: 4
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.label + ": " + modelData.value
                                    TypoText {
                                        text: parent.modelData.label
                                        typo: Typo.Footnote
                                        color: page.tc.inkSoft
                                    }
                                    TypoText {
                                        objectName: "counter-" + parent.modelData.label
                                        text: String(parent.modelData.value)
                                        typo: Typo.StatFigure
                                        color: page.tc.ink
                                    }
                                }
                            }
                        }
                        ThemeDivider { width: parent.width }
                        AccountInfoRow {
                            width: parent.width
                            label: "Sync status"
                            value: account.syncStatusText
                            valueName: "syncStatus"
                        }
                    }
                }

                PageSection {
                    width: parent.width
                    label: "Data"
                    SectionCard {
                        width: parent.width
                        SettingsRow {
                            width: parent.width
                            label: "Delete account"
                            hint: "Permanent. This cannot be undone."
                            PendroButton {
                                objectName: "deleteButton"
                                kind: Looks.Destructive
                                iconName: "trash"
                                text: account.deleteLabel
                                Accessible.name: "Delete account"
                                enabled: !account.deleteBusy
                                onClicked: deleteDialog.open()
                            }
                        }
                        ErrorText {
                            objectName: "deleteError"
                            x: 18
                            width: parent.width - 36
                            bottomPadding: 14
                            visible: account.deleteError.length > 0
                            message: account.deleteError
                        }
                    }
                }
            }

            ConfirmDialog {
                id: signOutDialog
                objectName: "signOutDialog"
                title: "Sign out?"
                message: account.signOutAlertMessage
                confirmText: "Sign out"
                onConfirmed: account.signOut()
            }
            ConfirmDialog {
                id: deleteDialog
                objectName: "deleteDialog"
                title: "Delete account?"
                message: "This will permanently delete your account and all data."
                confirmText: "Delete"
                onConfirmed: account.deleteAccount()
            }
        }
    }
}
