import QtQuick
import Pendro

// A profile question: its answers as pills that wrap; the chosen value goes to
// the onboarding state through `chosen`. The arrows choose the answer next to the
// one with the focus, and the focus goes with the choice.
OnboardingShell {
    id: page
    property var options: []
    property string selection
    signal chosen(string value)

    SegmentedState {
        id: answers
        values: page.options.map(o => o.value)
        selection: page.selection
        onChosen: value => page.chosen(value)
    }

    PillFlow {
        objectName: "pillFlow"
        width: parent.width
        hSpacing: 8
        vSpacing: 8
        Repeater {
            id: pills
            model: page.options
            Pill {
                required property var modelData
                required property int index
                objectName: "pill_" + modelData.value
                text: modelData.label
                selected: page.selection === modelData.value
                onClicked: page.chosen(modelData.value)
                Keys.onPressed: event => {
                    event.accepted = answers.stepByKey(index, event.key)
                    if (event.accepted && answers.selectedIndex >= 0)
                        pills.itemAt(answers.selectedIndex).forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }
    }
}
