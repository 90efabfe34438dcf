import QtQuick
import Pendro

// A card leaving a list: it fades out while shrinking to 96 % about its top
// centre.
Transition {
    id: transition
    ParallelAnimation {
        NumberAnimation {
            property: "opacity"
            to: 0
            duration: Looks.cardSpringDuration
            easing.type: Easing.OutCubic
        }
        ScriptAction {
            script: transition.ViewTransition.item.transformOrigin = Item.Top
        }
        NumberAnimation {
            property: "scale"
            to: 0.96
            duration: Looks.cardSpringDuration
            easing.type: Easing.OutCubic
        }
    }
}
