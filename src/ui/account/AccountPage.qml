import QtQuick
import Pendro

// The account page: a new display name is stored and announced as a profile change. Its page is yet to be built.
PageScaffold {
    id: page
    objectName: "accountPage"

    PageHeader {
        width: parent.width
        theme: page.theme
        section: "account"
        title: "Account"
    }
}
