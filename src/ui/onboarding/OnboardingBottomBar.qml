import QtQuick
import Pendro

// Under every page: "Back", "Skip for now" on the sign-in page, the progress
// dots and the primary button, which Return presses while it is enabled.
Item {
    id: bar
    required property OnboardingState onboarding
    property real rowHeight: 80
    implicitHeight: rowHeight + 0.5

    // The keyboard to the primary button, if it can be pressed.
    function focusPrimary() {
        if (primaryButton.enabled)
            primaryButton.forceActiveFocus()
        return primaryButton.activeFocus
    }

    Rectangle {
        width: parent.width
        height: 0.5
        color: Theme.colors.hairline
    }
    Rectangle {
        y: 0.5
        width: parent.width
        height: bar.rowHeight
        color: Theme.colors.paper

        ProgressDots {
            anchors.centerIn: parent
            onboarding: bar.onboarding
        }
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            OnboardingBarButton {
                objectName: "backButton"
                visible: bar.onboarding.showBack
                text: "Back"
                enabled: !bar.onboarding.codeSignIn.busy
                onClicked: bar.onboarding.goBack()
            }
            OnboardingBarButton {
                objectName: "skipButton"
                visible: bar.onboarding.showSkip
                text: "Skip for now"
                enabled: !bar.onboarding.codeSignIn.busy
                onClicked: bar.onboarding.skip()
            }
        }
        OnboardingBarButton {
            id: primaryButton
            objectName: "primaryButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            primary: true
            text: bar.onboarding.primaryLabel
            enabled: bar.onboarding.canContinue
            onClicked: bar.onboarding.primaryAction()
        }
    }
}
