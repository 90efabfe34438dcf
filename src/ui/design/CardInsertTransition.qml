import QtQuick
import Pendro

// A card coming into a list: it moves in from the top edge while fading in,
// on the card spring.
Transition {
    id: transition
    ParallelAnimation {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: Looks.cardSpringDuration
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            property: "y"
            // the view tells the transition which item it moves
            from: transition.ViewTransition.destination.y - transition.ViewTransition.item.height
            duration: Looks.cardSpringDuration
            easing.type: Easing.OutBack
            easing.overshoot: 0.6
        }
    }
}
