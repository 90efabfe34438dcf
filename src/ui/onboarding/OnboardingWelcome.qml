import QtQuick
import Pendro

OnboardingShell {
    id: page
    required property OnboardingState onboarding
    objectName: "welcomePage"
    title: "Welcome to Pendro"
    subtitle: (page.onboarding.local ? "A time tracker that listens." : "An AI time tracker that listens.")
              + " Hold a key, say what you're doing, and your time is logged. No clicking, no forms."

    Column {
        width: parent.width
        spacing: 16
        FeatureRow {
            icon: "mic.fill"
            title: "Talk, don't type"
            detail: "Hold " + page.onboarding.hotkeyName + " anywhere on your desktop and tell Pendro what you're working on."
        }
        FeatureRow {
            icon: "sparkles"
            title: "Smart by default"
            detail: page.onboarding.local
                ? "What you say is transcribed and understood on your computer. Nothing leaves it, and there is no account."
                : "Once transcribed, most commands are parsed on your computer. Tricky ones get AI backup."
        }
        FeatureRow {
            icon: "chart.bar.fill"
            title: "Reports without effort"
            detail: "Daily, weekly and monthly breakdowns appear automatically."
        }
    }
}
