import QtQuick
import Pendro

// The whole window for a user who finished onboarding but holds no session.
Item {
    id: gate
    objectName: "signInGate"
    required property SignInServices signIn

    AuroraBackground {
        anchors.fill: parent
    }
    SignInPage {
        anchors.fill: parent
        services: gate.signIn
        layout: "standalone"
    }
}
