import QtQuick
import Pendro

// The first-start walk-through: the page of the current step over the aurora,
// with the bottom bar under it. Return presses the primary button.
Item {
    id: flow
    required property OnboardingState onboarding
    objectName: "onboardingFlow"

    AuroraBackground {
        anchors.fill: parent
    }

    Loader {
        id: page
        objectName: "onboardingPage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top
        focus: true
        sourceComponent: [welcome, howItWorks, permissions, role, useCase, source, signIn][flow.onboarding.step]
        onLoaded: {
            fadeIn.restart()
            // a page that took the keyboard for its field keeps it; else its primary
            // button has it, or while that waits for an answer the first control to
            // answer with, never a button the change hid
            let focused = Window.activeFocusItem
            while (focused && focused !== page.item)
                focused = focused.parent
            if (!focused)
                Qt.callLater(page.focusWhereToGoOn)
        }
        // Once the bar has followed the step: until then its primary button is
        // enabled or not as on the page before.
        function focusWhereToGoOn() {
            if (!bar.focusPrimary() && !TabNavigation.focusFirstIn(page.item))
                page.forceActiveFocus()
        }
        NumberAnimation {
            id: fadeIn
            target: page.item
            property: "opacity"
            from: 0
            to: 1
            duration: Theme.reduceMotion ? 0 : 200
            easing.type: Easing.InOutQuad
        }
    }

    OnboardingBottomBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        onboarding: flow.onboarding
    }

    Connections {
        target: page.item
        ignoreUnknownSignals: true
        // once the answer's key press is over: going on lets go of the page that has it
        function onAnswered() { Qt.callLater(flow.onboarding.primaryAction) }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: flow.onboarding.canContinue
        onActivated: flow.onboarding.primaryAction()
    }

    Component { id: welcome; OnboardingWelcome { onboarding: flow.onboarding } }
    Component { id: howItWorks; OnboardingHowItWorks { onboarding: flow.onboarding } }
    Component { id: permissions; OnboardingPermissions { onboarding: flow.onboarding } }
    Component {
        id: role
        OnboardingQuestion {
            objectName: "rolePage"
            title: "What do you do?"
            subtitle: "Helps us tune Pendro to your kind of work. Pick one."
            options: flow.onboarding.roleOptions
            selection: flow.onboarding.role
            onChosen: value => flow.onboarding.role = value
        }
    }
    Component {
        id: useCase
        OnboardingQuestion {
            objectName: "useCasePage"
            title: "Why are you here?"
            subtitle: "What you'd like Pendro to help you with most."
            options: flow.onboarding.useCaseOptions
            selection: flow.onboarding.useCase
            onChosen: value => flow.onboarding.useCase = value
        }
    }
    Component {
        id: source
        OnboardingQuestion {
            objectName: "sourcePage"
            title: "How did you hear about us?"
            subtitle: "Honest answers help us spend our time on the right channels."
            options: flow.onboarding.sourceOptions
            selection: flow.onboarding.source
            onChosen: value => flow.onboarding.source = value
        }
    }
    Component { id: signIn; OnboardingSignIn { onboarding: flow.onboarding } }
}
