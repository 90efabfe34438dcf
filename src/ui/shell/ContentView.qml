import QtQuick
import Pendro

// The main content: the sidebar beside the selected page. Each page is built anew
// whenever it is shown and deleted when left; what it shows lives in the models.
Item {
    id: view
    objectName: "contentView"
    required property ContentViewModel content
    required property SidebarModel sidebar
    required property GreetingModel greeting
    required property DayStripModel dayStrip
    required property InputBarModel inputBar
    // What the sign-in page works with.
    required property SignInServices signIn
    required property ReportServices reports
    property ProjectPagesServices projectPages: null
    property DayView day: null
    property AIViewServices ai: null
    required property SettingsModel settings
    required property QtObject updates

    Sidebar {
        id: side
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        content: view.content
        model: view.sidebar
    }

    // A page chosen by its shortcut takes the keyboard in its first control; one
    // chosen otherwise leaves the focus where it is.
    FirstFocus {
        id: firstFocus
        // a page named by file is the item of its loader
        page: page.item && page.item.file !== undefined ? page.item.item : page.item
    }
    Connections {
        target: view.content
        function onSelectedSectionChanged() { firstFocus.cancel() }
        function onFocusPageRequested() { firstFocus.request() }
    }

    Rectangle {
        anchors.left: side.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.colors.canvas

        Loader {
            id: page
            objectName: "pageLoader"
            anchors.fill: parent
            focus: true
            sourceComponent: {
                switch (view.content ? view.content.selectedSection : "home") {
                case "projects": return projectsPage
                case "reports": return reportsPage
                case "dictionary": return dictionaryPage
                case "settings": return settingsPage
                case "account": return accountPage
                case "signIn": return signInPage
                default: return homePage
                }
            }
            onLoaded: if (view.content && view.content.selectionAnimated && !Theme.reduceMotion) fade.restart()
            NumberAnimation {
                id: fade
                target: page.item
                property: "opacity"
                from: 0
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }
    }

    // The save error stays in sight whatever the page.
    ErrorText {
        objectName: "saveError"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: Math.min(implicitWidth, parent.width - side.width - 32)
        message: view.day ? view.day.saveError : ""
        visible: message.length > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: message
    }

    Component {
        id: homePage
        HomePage {
            greeting: view.greeting
            dayStrip: view.dayStrip
            inputBar: view.inputBar
            day: view.day
            ai: view.ai
        }
    }
    // Every page but home is named by file: a type named here is compiled with this
    // file at launch, whether or not the page is ever opened, and is never let go.
    component PageFile: Loader {
        required property string file // relative to this file
        required property var properties
        focus: true
        Component.onCompleted: setSource(Qt.resolvedUrl(file), properties)
    }
    Component {
        id: projectsPage
        PageFile { file: "../projects/ProjectsPage.qml"; properties: ({ services: view.projectPages }) }
    }
    Component {
        id: reportsPage
        PageFile { file: "../reports/ReportsPage.qml"; properties: ({ services: view.reports, ai: view.ai }) }
    }
    Component {
        id: dictionaryPage
        PageFile { file: "../dictionary/DictionaryPage.qml"; properties: ({ services: view.projectPages }) }
    }
    Component {
        id: settingsPage
        PageFile { file: "../settings/SettingsPage.qml"; properties: ({ settings: view.settings, updates: view.updates }) }
    }
    Component {
        id: accountPage
        PageFile { file: "../account/AccountPage.qml"; properties: ({ services: view.signIn }) }
    }
    Component {
        id: signInPage
        PageFile { file: "../account/SignInPage.qml"; properties: ({ services: view.signIn, layout: "page" }) }
    }
}
