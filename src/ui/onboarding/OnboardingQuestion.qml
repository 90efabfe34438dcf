import QtQuick
import Pendro

// A profile question: its answers as pills that wrap; the chosen value goes to
// the onboarding state through `chosen`.
OnboardingShell {
    id: page
    property var options: []
    property string selection
    signal chosen(string value)

    PillFlow {
        objectName: "pillFlow"
        width: parent.width
        hSpacing: 8
        vSpacing: 8
        Repeater {
            model: page.options
            Pill {
                required property var modelData
                objectName: "pill_" + modelData.value
                theme: page.theme
                text: modelData.label
                selected: page.selection === modelData.value
                onClicked: page.chosen(modelData.value)
            }
        }
    }
}
