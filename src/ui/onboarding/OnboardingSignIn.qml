import QtQuick
import Pendro

OnboardingShell {
    id: page
    required property OnboardingState onboarding
    objectName: "signInPage"
    title: "Save your work to the cloud"
    subtitle: "Sign in so your tasks sync between your computer and the web. We'll email you a one-time code, no password."
    readonly property EmailCodeSignIn codeSignIn: onboarding.codeSignIn
    readonly property bool codePhase: codeSignIn.step === EmailCodeSignIn.Code

    Column {
        width: parent.width
        spacing: 16

        Column {
            visible: !page.codePhase
            width: parent.width
            spacing: 16
            TypoText {
                typo: Typo.CardLabel
                text: "Email"
            }
            BigField {
                id: emailField
                objectName: "emailField"
                width: Math.min(parent.width, 360)
                placeholder: "you@example.com"
                typo: Typo.Entry
                maxWidth: 360
                disabled: page.codeSignIn.busy
                text: page.codeSignIn.email
                onTextChanged: page.codeSignIn.email = text
                Accessible.name: "Email"
            }
        }

        Column {
            visible: page.codePhase
            width: parent.width
            spacing: 16
            TypoText {
                width: parent.width
                typo: Typo.Body
                text: "Code sent to " + page.codeSignIn.email
                elide: Text.ElideRight
            }
            TypoText {
                width: parent.width
                typo: Typo.Caption
                color: Theme.colors.inkDim
                wrapMode: Text.WordWrap
                text: "Check your inbox, and your spam folder. The code expires in 10 minutes."
            }
            BigField {
                id: codeField
                objectName: "codeField"
                width: Math.min(parent.width, 220)
                placeholder: "123456"
                typo: Typo.CodeFigures
                maxWidth: 220
                disabled: page.codeSignIn.busy
                text: page.codeSignIn.code
                onTextChanged: page.codeSignIn.code = text
                Accessible.name: "One-time code"
            }
            PendroButton {
                objectName: "differentEmail"
                kind: Looks.Tertiary
                text: "Use a different email"
                enabled: !page.codeSignIn.busy
                onClicked: page.codeSignIn.back()
            }
        }

        // its line is kept: the page is centred, and an error must not move it
        ErrorText {
            objectName: "signInError"
            width: parent.width
            message: page.codeSignIn.error
        }
    }

    function focusField() {
        if (codePhase)
            codeField.forceFieldFocus()
        else
            emailField.forceFieldFocus()
    }
    onCodePhaseChanged: focusField()
    Component.onCompleted: focusField()
}
