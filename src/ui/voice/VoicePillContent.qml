import QtQuick
import Pendro

// The voice pill, hung at the right edge of the floating panel: a slim tab at rest,
// a card with the wavy line and the live words while a command runs, a card with
// the error for a few seconds after a problem. It takes no input.
Item {
    id: pill
    // The voice engine's published state.
    property int phase: VoiceManager.Idle
    property string transcript: ""
    property string doneText: ""
    property string error: ""
    // False without a compositor: nothing behind the panel shows through, so the
    // shapes are drawn opaque and without shadows.
    property bool translucent: true

    readonly property pendroColors tc: Theme.colors
    readonly property bool resting: look.form === VoicePillModel.RestingTab
    readonly property bool errorShown: look.form === VoicePillModel.ErrorCard
    // Where the shown shape lies, and its corner radius (the panel's outline
    // without a compositor).
    readonly property rect shape: resting ? Qt.rect(tab.x, tab.y, tab.width, tab.height)
                                          : Qt.rect(card.x, card.y, card.width, card.height)
    readonly property real shapeRadius: resting ? tab.radius : card.radius

    VoicePillModel {
        id: look
        phase: pill.phase
        transcript: pill.transcript
        doneText: pill.doneText
        error: pill.error
    }

    // At rest: a capsule 6 × 80.
    Item {
        id: tab
        objectName: "restingTab"
        readonly property real radius: width / 2
        visible: pill.resting
        width: 6
        height: 80
        x: pill.width - look.trailingPadding - width
        anchors.verticalCenter: parent.verticalCenter
        SoftShadow {
            anchors.fill: parent
            visible: pill.translucent
            radius: tab.radius
            far.blur: 7
            far.offsetY: 4
            far.strength: 0.22
        }
        Rectangle {
            anchors.fill: parent
            radius: tab.radius
            antialiasing: true
            color: Looks.pillPaper(pill.tc, 0.78, pill.translucent)
            border.width: 0.5
            border.color: Looks.wash(Looks.Lit, pill.tc)
        }
    }

    // While a command runs or an error is shown: a card 240 wide.
    Item {
        id: card
        objectName: pill.errorShown ? "errorCard" : "activityCard"
        readonly property real radius: 14
        visible: !pill.resting
        width: 240
        height: content.implicitHeight
        x: pill.width - look.trailingPadding - width
        anchors.verticalCenter: parent.verticalCenter
        SoftShadow {
            anchors.fill: parent
            visible: pill.translucent
            radius: card.radius
            far.blur: 14
            far.offsetY: 6
            far.strength: 0.12
        }
        Rectangle {
            objectName: "cardPaper"
            anchors.fill: parent
            radius: card.radius
            antialiasing: true
            color: Looks.pillPaper(pill.tc, 0.92, pill.translucent)
            border.width: 0.5
            border.color: Looks.pillOutline(pill.tc, pill.errorShown, look.outlineOpacity)
        }
        Column {
            id: content
            width: parent.width
            topPadding: pill.errorShown ? 12 : 0
            bottomPadding: pill.errorShown ? 12 : 0

            // The line exists only in the activity card, so only it animates.
            Loader {
                active: !pill.errorShown && !pill.resting
                visible: active
                x: 20
                width: parent.width - 40
                height: active ? 14 + 28 : 0
                sourceComponent: Item {
                    DecorMotion { id: motion; item: thread }
                    Pacer {
                        id: ripple
                        running: motion.allowed
                        maxFps: thread.fps
                    }
                    GoldenThread {
                        id: thread
                        objectName: "goldenThread"
                        y: 14
                        width: parent.width
                        height: 28
                        color: pill.tc.accent
                        calm: look.done
                        pacer: ripple
                    }
                }
            }
            TypoText {
                objectName: "pillText"
                x: 16
                width: parent.width - 32
                topPadding: pill.errorShown ? 0 : 8
                bottomPadding: pill.errorShown ? 0 : 14
                text: look.text
                wrapMode: Text.Wrap
                maximumLineCount: look.maximumLines
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                typo: pill.errorShown ? Typo.CaptionMedium : look.done ? Typo.RowLabel : Typo.Detail
                color: pill.errorShown || look.done ? pill.tc.ink : pill.tc.inkSoft
                Accessible.role: pill.errorShown ? Accessible.AlertMessage : Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
