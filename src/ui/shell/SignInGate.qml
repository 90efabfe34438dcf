import QtQuick
import Pendro

// The whole window for a user who finished onboarding but holds no session.
Item {
    id: gate
    objectName: "signInGate"
    required property ThemeManager theme
    required property SignInServices signIn

    AuroraBackground {
        anchors.fill: parent
        theme: gate.theme
    }
    SignInPage {
        anchors.fill: parent
        theme: gate.theme
        services: gate.signIn
        layout: "standalone"
    }
}
