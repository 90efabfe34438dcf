import QtQuick
import Pendro

// The e-mail one-time-code sign-in, inside the main window ("page") or as the
// whole window of the sign-in gate ("standalone"). Each page has its own state,
// so a page made anew starts at the e-mail step.
Item {
    id: page
    objectName: "signInPage"
    required property SignInServices services
    property string layout: "page"
    readonly property bool standalone: layout === "standalone"
    readonly property SignInPageModel model: signInState

    SignInPageModel {
        id: signInState
        services: page.services
    }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: page.standalone ? standaloneLayout : pageLayout
    }

    Component {
        id: pageLayout
        PageScaffold {
            id: scaffold

            PageHeader {
                width: parent.width
                section: "ACCOUNT"
                title: "Sign in"
            }
            Item { width: 1; height: 8 }
            TypoText {
                width: parent.width
                typo: Typo.Subtitle
                wrapMode: Text.WordWrap
                text: "No password needed. Enter your email and we'll send you a code."
            }
            Item { width: 1; height: 36 }
            Card {
                width: parent.width
                SignInContent {
                    width: parent.width
                    signIn: signInState
                }
            }
        }
    }

    Component {
        id: standaloneLayout
        SignInCard {
            signIn: signInState
        }
    }
}
