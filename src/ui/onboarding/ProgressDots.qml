import QtQuick
import Pendro

// One dot per page: the current one long, it and those before it in the accent.
Row {
    id: dots
    required property OnboardingState onboarding
    spacing: 8
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Step " + (onboarding.step + 1) + " of " + onboarding.stepCount

    Repeater {
        model: dots.onboarding.stepCount
        Rectangle {
            required property int index
            height: 6
            radius: 3
            width: index === dots.onboarding.step ? 22 : 6
            color: index <= dots.onboarding.step ? Theme.colors.accent : Theme.colors.hairline
            Behavior on width {
                enabled: !Theme.reduceMotion
                NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
            }
        }
    }
}
