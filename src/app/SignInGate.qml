import QtQuick
import Pendro

// The whole window for a user who finished onboarding but holds no session.
Item {
    id: gate
    objectName: "signInGate"
    required property ThemeManager theme

    AuroraBackground {
        anchors.fill: parent
        theme: gate.theme
    }
    SignInPage {
        anchors.fill: parent
        theme: gate.theme
        layout: "standalone"
    }
}
