import QtQuick
import Pendro

// A card gliding to its new place in the day's list, on the card spring's time.
NumberAnimation {
    property: "y"
    duration: Looks.cardSpringDuration
    easing.type: Easing.OutBack
    easing.overshoot: 0.6
}
