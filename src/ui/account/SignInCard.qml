import QtQuick
import Pendro

// The sign-in page as a whole window: a glow behind one centred card holding the
// logo, the title, two explanatory lines and the sign-in content.
Item {
    id: root
    required property SignInPageModel signIn
    readonly property pendroColors tc: Theme.colors
    readonly property bool dark: tc.isDark

    HeroGlow {
        anchors.centerIn: parent
    }

    Item {
        id: card
        objectName: "signInCard"
        anchors.centerIn: parent
        width: 400
        height: inner.implicitHeight + 44 + 44

        SoftShadow {
            anchors.fill: parent
            radius: 26
            far.blur: 44
            far.offsetY: 20
            far.strength: root.dark ? 0.55 : 0.13
        }
        SoftShadow {
            anchors.fill: parent
            radius: 26
            far.blur: 9
            far.offsetY: 3
            far.strength: root.dark ? 0.32 : 0.06
        }
        Rectangle {
            anchors.fill: parent
            radius: 26
            color: root.tc.paper
            antialiasing: true
        }
        // a faint light from above, in the dark set only
        Rectangle {
            anchors.fill: parent
            radius: 26
            visible: root.dark
            antialiasing: true
            gradient: Gradient {
                GradientStop { position: 0; color: Looks.wash(Looks.Sheen, root.tc) }
                GradientStop { position: 0.5; color: "transparent" }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 26
            color: "transparent"
            border.width: 1
            border.color: root.tc.hairline
            antialiasing: true
        }

        Column {
            id: inner
            x: 40 + (parent.width - 80 - width) / 2
            y: 44
            width: Math.min(300, parent.width - 80)
            spacing: 18

            Column {
                objectName: "signInHeader"
                width: parent.width
                spacing: 7

                AppMark {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    raised: true
                }
                TypoText {
                    objectName: "signInTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.signIn.title
                    wrapMode: Text.WordWrap
                    typo: Typo.SignInTitle
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                TypoText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(270, parent.width)
                    horizontalAlignment: Text.AlignHCenter
                    // 13.5 in the design; Qt sizes fonts in whole pixels
                    typo: Typo.Lead
                    text: "No password needed. Enter your email and we'll send you a code."
                    wrapMode: Text.WordWrap
                }
                TypoText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(270, parent.width)
                    horizontalAlignment: Text.AlignHCenter
                    typo: Typo.Note
                    text: "Push-to-talk keeps working while you're signed out. Tasks you create sync once you sign in."
                    wrapMode: Text.WordWrap
                    color: root.tc.inkDim
                }
            }

            SignInContent {
                width: parent.width
                signIn: root.signIn
                standalone: true
            }
        }
    }
}
