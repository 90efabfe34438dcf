import QtQuick
import Pendro

// The e-mail one-time-code sign-in, inside the main window ("page") or as the whole
// window ("standalone"). Its page is yet to be built.
Item {
    id: page
    objectName: "signInPage"
    required property ThemeManager theme
    property string layout: "page"

    TypoText {
        anchors.centerIn: parent
        theme: page.theme
        typo: Typo.PageTitle
        text: "Sign in"
    }
}
