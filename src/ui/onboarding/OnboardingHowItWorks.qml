import QtQuick
import Pendro

OnboardingShell {
    id: page
    required property OnboardingState onboarding
    objectName: "howItWorksPage"
    title: "How time logging works"
    subtitle: "Three things to know before you start."

    Column {
        width: parent.width
        spacing: 14
        StepRow {
            number: 1
            title: "Hold " + page.onboarding.hotkeyGlyphs + " to start a task"
            detail: "Press and hold " + page.onboarding.hotkeyName
                    + ", say what you're doing (\"start coding the auth flow\"), then release. The timer starts."
        }
        StepRow {
            number: 2
            title: "Hold again to switch"
            detail: "Say \"switch to email\" or \"now I'm in a meeting.\" Pendro stops the previous task and starts the new one."
        }
        StepRow {
            number: 3
            title: "Say \"stop\" or \"done\""
            detail: "Ends the current task. You can also click Done on the task's card in the app."
        }
        HotkeyConfigCard {
            recorder: page.onboarding.hotkey
        }
        HintBox {
            icon: "lightbulb.fill"
            text: "You can also type tasks the normal way: the input bar on the home screen does the same thing."
        }
    }
}
