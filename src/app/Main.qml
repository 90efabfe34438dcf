import QtQuick
import Pendro

// The main window: its root follows the root model (onboarding, the main content,
// the sign-in gate, or nothing yet while the session is read). Ctrl+, opens the
// settings window, made the first time it opens; Ctrl+Q quits from any window.
Window {
    id: window
    required property ThemeManager theme
    Theme.manager: theme
    required property LocalCalendar calendar
    required property RootModel rootModel
    required property SidebarModel sidebar
    required property GreetingModel greeting
    required property DayStripModel dayStrip
    required property InputBarModel inputBar
    required property var voice
    // What every sign-in page works with (the gate's and the main window's).
    required property SignInServices signIn
    // What every reports page is made with.
    required property ReportServices reports
    // What the projects and dictionary pages work with.
    property ProjectPagesServices projectPages: null
    // The day view (DayPage) for the home page.
    property DayView day: null
    // What the AI views work with; without it they show nothing.
    property AIViewServices ai: null
    // The onboarding flow's state; without it the onboarding root stays empty.
    property OnboardingState onboarding: null
    // Messages to acknowledge, one dialog at a time.
    property AppNotices notices: null
    // The update check (the settings page's button binds to it too).
    property Updater updater: null
    // The app's own save dialog, shown while it asks.
    property SaveDialogModel saveDialog: null
    // The settings page's and the settings window's models.
    required property SettingsModel settings
    required property VoiceSettingsModel voiceSettings

    width: 1200
    height: 780
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Pendro"
    color: Theme.colors.canvas

    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (window.rootModel.root) {
            case RootModel.Onboarding: return onboardingRoot
            case RootModel.Content: return contentRoot
            case RootModel.SignInGate: return gateRoot
            default: return startingRoot
            }
        }
        // A change of root fades in.
        onLoaded: if (!Theme.reduceMotion) fadeIn.restart()
        NumberAnimation {
            id: fadeIn
            target: rootLoader.item
            property: "opacity"
            from: 0
            to: 1
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }

    // While the session is read from the keyring: the sign-in gate's backdrop,
    // never an empty window.
    Component {
        id: startingRoot
        AuroraBackground {
            objectName: "startingRoot"
            Accessible.name: "Starting"
        }
    }
    // Onboarding, the sign-in gate and the settings window are named by file, not
    // by type: a type named in this file is compiled with it, and most launches
    // show none of them.
    Component {
        id: onboardingRoot
        Item {
            objectName: "onboardingSlot"
            Loader {
                anchors.fill: parent
                Component.onCompleted: if (window.onboarding !== null)
                    setSource(Qt.resolvedUrl("../ui/onboarding/OnboardingFlow.qml"),
                              { onboarding: window.onboarding })
            }
        }
    }
    Component {
        id: contentRoot
        ContentView {
            content: window.rootModel.content
            sidebar: window.sidebar
            greeting: window.greeting
            dayStrip: window.dayStrip
            inputBar: window.inputBar
            signIn: window.signIn
            reports: window.reports
            projectPages: window.projectPages
            day: window.day
            ai: window.ai
            settings: window.settings
            updates: window.updater
        }
    }
    Component {
        id: gateRoot
        Loader {
            focus: true
            Component.onCompleted: setSource(Qt.resolvedUrl("../ui/shell/SignInGate.qml"),
                                             { signIn: window.signIn })
        }
    }

    Loader {
        objectName: "noticeLoader"
        active: window.notices !== null && window.notices.pending
        sourceComponent: NoticeDialog {
            notices: window.notices
        }
    }

    Loader {
        objectName: "updateLoader"
        active: window.updater !== null && window.updater.resultPending
        sourceComponent: UpdateDialog {
            updater: window.updater
        }
    }

    Loader {
        objectName: "saveDialogLoader"
        active: window.saveDialog !== null && window.saveDialog.asking
        sourceComponent: SaveDialog {
            model: window.saveDialog
        }
    }

    // Closing the window leaves the app running; quitting is asked for.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.ApplicationShortcut
        onActivated: {
            if (!settingsWindow.item)
                settingsWindow.setSource(Qt.resolvedUrl("../ui/shell/SettingsWindow.qml"), {
                    voice: window.voice, voiceSettings: window.voiceSettings })
            settingsWindow.item.showOver(window)
        }
    }
    Loader {
        id: settingsWindow
    }
}
