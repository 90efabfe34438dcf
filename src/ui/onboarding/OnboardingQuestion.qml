import QtQuick
import Pendro

// A profile question: its answers as pills that wrap; the chosen value goes to
// the onboarding state through `chosen`. The arrows choose the answer next to the
// one with the focus, and the focus goes with the choice; Return (or Enter) chooses
// the answer with the focus and asks to go on (`answered`), as Return goes on
// elsewhere in the flow.
OnboardingShell {
    id: page
    property var options: []
    property string selection
    signal chosen(string value)
    signal answered()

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
                // Return is this answer's, not the flow's shortcut (which goes on with
                // the answer chosen before, if any)
                Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        if (!event.isAutoRepeat) {
                            page.chosen(modelData.value)
                            page.answered()
                        }
                        return
                    }
                    event.accepted = answers.stepByKey(index, event.key)
                    if (event.accepted && answers.selectedIndex >= 0)
                        pills.itemAt(answers.selectedIndex).forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }
    }
}
