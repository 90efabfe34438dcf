import QtQuick
import Pendro

OnboardingShell {
    id: page
    required property OnboardingState onboarding
    objectName: "permissionsPage"
    title: "Grant permissions"
    subtitle: "Pendro needs three things to listen and react to your hotkey. You can grant them now or later in your system settings."

    Component.onCompleted: onboarding.permissionsPageShown()
    Component.onDestruction: onboarding.permissionsPageHidden()

    Column {
        width: parent.width
        spacing: 12
        Repeater {
            model: page.onboarding.permissionRows
            PermissionRow {
                required property var modelData
                entry: modelData
                onGrantRequested: page.onboarding.grant(modelData.need)
            }
        }
    }
}
