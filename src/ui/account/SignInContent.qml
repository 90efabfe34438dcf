import QtQuick
import Pendro

// What the sign-in page asks and shows, in either layout: the e-mail step, the
// code step, or who is signed in. Leading-aligned on the page, centred in the
// standalone card. Nothing here moves: steps, labels and messages change at once,
// and the centred card keeps a line for the error, which comes without moving it.
Column {
    id: content
    objectName: "signInContent"
    required property SignInPageModel signIn
    readonly property EmailCodeSignIn codeSignIn: signIn.codeSignIn
    property bool standalone: false
    readonly property pendroColors tc: Theme.colors
    readonly property int view: signIn.view
    // where a narrower item sits in the column
    function inset(itemWidth) { return standalone ? Math.round((width - itemWidth) / 2) : 0 }

    spacing: 16

    // The gate's window holds this form alone: each step's field takes the focus.
    function focusStep() {
        if (!standalone)
            return
        if (view === SignInPageModel.EmailStep)
            emailField.forceFieldFocus()
        else if (view === SignInPageModel.CodeStep)
            codeField.forceFieldFocus()
    }
    onViewChanged: focusStep()
    Component.onCompleted: focusStep()

    // ---- the e-mail step ----
    InputField {
        id: emailField
        objectName: "emailField"
        visible: content.view === SignInPageModel.EmailStep
        width: content.standalone ? content.width : Math.min(content.width, 360)
        placeholder: "you@example.com"
        typo: Typo.Body
        disabled: content.signIn.busy
        text: content.codeSignIn.email
        onTextChanged: content.codeSignIn.email = text
        onSubmitted: content.codeSignIn.sendCode()
        Accessible.name: "Email"
    }
    ErrorText {
        objectName: "emailError"
        visible: content.view === SignInPageModel.EmailStep && (content.standalone || message.length > 0)
        width: content.width
        horizontalAlignment: content.standalone ? Text.AlignHCenter : Text.AlignLeft
        message: content.codeSignIn.error
    }
    PendroButton {
        objectName: "sendButton"
        visible: content.view === SignInPageModel.EmailStep
        width: content.standalone ? content.width : implicitWidth
        kind: Looks.Accent
        iconName: "paperplane"
        text: content.codeSignIn.sendLabel
        enabled: content.codeSignIn.canSend
        onClicked: content.codeSignIn.sendCode()
    }

    // ---- the code step ----
    Row {
        objectName: "codeSentTo"
        visible: content.view === SignInPageModel.CodeStep
        x: content.inset(width)
        // the e-mail is the user's own text: drawn apart, in bold, never read as markup
        TypoText {
            id: sentPrefix
            text: "Code sent to "
            typo: Typo.Body
            color: content.tc.inkSoft
        }
        TypoText {
            objectName: "codeSentEmail"
            width: Math.min(implicitWidth, content.width - sentPrefix.implicitWidth)
            text: content.codeSignIn.email
            typo: Typo.BodyBold
            color: content.tc.inkSoft
        }
    }
    TypoText {
        visible: content.view === SignInPageModel.CodeStep
        width: content.width
        text: "Check your inbox, and your spam folder. The code expires in 10 minutes."
        wrapMode: Text.WordWrap
        horizontalAlignment: content.standalone ? Text.AlignHCenter : Text.AlignLeft
        typo: Typo.Caption
        color: content.tc.inkDim
    }
    InputField {
        id: codeField
        objectName: "codeField"
        visible: content.view === SignInPageModel.CodeStep
        width: Math.min(content.width, 200)
        x: content.inset(width)
        placeholder: "123456"
        typo: Typo.Entry
        disabled: content.signIn.busy
        text: content.codeSignIn.code
        onTextChanged: content.codeSignIn.code = text
        onSubmitted: content.codeSignIn.verify()
        Accessible.name: "One-time code"
    }
    ErrorText {
        objectName: "codeError"
        visible: content.view === SignInPageModel.CodeStep && (content.standalone || message.length > 0)
        width: content.width
        horizontalAlignment: content.standalone ? Text.AlignHCenter : Text.AlignLeft
        message: content.codeSignIn.error
    }
    Row {
        visible: content.view === SignInPageModel.CodeStep
        x: content.inset(width)
        spacing: 10
        PendroButton {
            objectName: "backButton"
            kind: Looks.Tertiary
            text: "Back"
            enabled: !content.signIn.busy
            onClicked: content.codeSignIn.back()
        }
        PendroButton {
            objectName: "verifyButton"
            kind: Looks.Accent
            text: content.codeSignIn.verifyLabel
            enabled: content.codeSignIn.canVerify
            onClicked: content.codeSignIn.verify()
        }
    }

    // ---- signed in ----
    Row {
        objectName: "signedInAs"
        visible: content.view === SignInPageModel.SignedIn
        x: content.inset(width)
        spacing: 10
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            name: "checkmark.circle.fill"
            color: content.tc.success
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            TypoText {
                id: signedInPrefix
                text: "Signed in as "
                typo: Typo.Body
            }
            TypoText {
                objectName: "signedInEmail"
                width: Math.min(implicitWidth, content.width - 26 - signedInPrefix.implicitWidth)
                text: content.signIn.knownEmail
                typo: Typo.BodyBold
            }
        }
    }
    TypoText {
        visible: content.view === SignInPageModel.SignedIn
        width: content.width
        text: "Your data syncs automatically across devices."
        wrapMode: Text.WordWrap
        horizontalAlignment: content.standalone ? Text.AlignHCenter : Text.AlignLeft
        typo: Typo.Detail
        color: content.tc.inkSoft
    }
    PendroButton {
        objectName: "signOutButton"
        visible: content.view === SignInPageModel.SignedIn
        x: content.inset(width)
        kind: Looks.Secondary
        iconName: "rectangle.portrait.and.arrow.right"
        text: "Sign out"
        onClicked: content.signIn.signOut()
    }
}
