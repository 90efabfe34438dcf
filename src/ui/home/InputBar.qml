import QtQuick
import Pendro

// The one-line task field: Return starts the typed task. While a voice command runs
// the field gives way to its status line, and so it does to the voice error while
// that is set (in the error colour); the hint shows the push-to-talk keys and the
// microphone toggles listening.
Item {
    id: bar
    WindowExposure { id: exposure; window: bar.Window.window }
    objectName: "inputBar"
    required property InputBarModel model

    readonly property pendroColors tc: Theme.colors
    readonly property bool active: model.voiceActive
    readonly property bool listening: model.listening
    readonly property bool focused: field.activeFocus
    readonly property bool showsError: model.showsVoiceError
    // The field gives way to the status line.
    readonly property bool statusShown: active || showsError

    implicitHeight: Math.max(field.implicitHeight, 32) + 28

    Connections {
        target: bar.model
        function onFocusRequested() {
            field.forceActiveFocus()
            TabNavigation.bringWholeIntoSight(bar) // the bar, not only its field
        }
    }

    SoftShadow {
        anchors.fill: parent
        radius: 14
        far.blur: 16
        far.offsetY: 4
        color: bar.active ? bar.tc.accent : Looks.shadow
        far.strength: bar.active ? 0.25 : bar.focused ? 0.06 : 0
        Behavior on far.strength {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 160; easing.type: Easing.OutQuad }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: bar.tc.paper
        border.width: 1
        border.color: bar.active || bar.focused ? bar.tc.accent : bar.tc.inputBorder
        Behavior on border.color {
            enabled: !Theme.reduceMotion
            ColorAnimation { duration: 160; easing.type: Easing.OutQuad }
        }
    }
    HoverHandler { id: barHover; cursorShape: Qt.IBeamCursor }
    TapHandler { onTapped: field.forceActiveFocus() }

    Row {
        x: 18
        width: parent.width - 18 - 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Item {
            width: 36
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                visible: !bar.active
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: "sparkles"
                color: bar.tc.inkDim
            }
            // The voice pill's rippling thread while a command runs: calm once it is done.
            Loader {
                active: bar.active
                anchors.fill: parent
                sourceComponent: Item {
                    DecorMotion { id: motion; item: thread }
                    Pacer { id: ripple; running: motion.allowed; maxFps: thread.fps }
                    GoldenThread {
                        id: thread
                        objectName: "voiceThread"
                        width: 36
                        height: 18
                        color: bar.tc.accent
                        calm: bar.model.voiceDone
                        pacer: ripple
                    }
                }
            }
        }

        Item {
            width: parent.width - 36 - hint.width - mic.width - 30
            height: field.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            TextInput {
                id: field
                objectName: "taskInput"
                cursorDelegate: Caret {}
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                font: Typography.font(Typo.InputText)
                // A key lays the whole line out again; unshaped where no script needs
                // it (kerning the only loss), that costs less than half as much.
                color: bar.tc.ink
                selectionColor: bar.tc.accent
                clip: true
                focus: true
                opacity: bar.statusShown ? 0 : 1
                Accessible.role: Accessible.EditableText
                Accessible.name: "Task"
                Accessible.description: "Switching to…"
                onTextEdited: {
                    const kept = bar.model.fitted(text)
                    if (kept !== text) {
                        const at = cursorPosition
                        text = kept
                        cursorPosition = Math.min(at, text.length)
                    }
                }
                onAccepted: {
                    if (bar.model.submit(text))
                        text = ""
                }
                Text {
                    anchors.fill: parent
                    visible: field.text.length === 0
                    text: "Switching to…"
                    font: field.font
                    color: bar.tc.inkDim
                    elide: Text.ElideRight
                }
            }
            // The line it replaces, fading out while the new one fades in.
            Text {
                id: formerStatus
                objectName: "formerVoiceStatus"
                anchors.fill: status
                visible: status.visible
                text: ""
                opacity: 0
                textFormat: Text.PlainText
                elide: status.elide
                maximumLineCount: 1
                font: status.font
                color: status.color
                verticalAlignment: Text.AlignVCenter
                NumberAnimation on opacity { id: fadeOut; running: false; from: 1; to: 0; duration: 160; easing.type: Easing.OutQuad }
            }
            TypoText {
                id: status
                objectName: "voiceStatus"
                readonly property string shown: bar.model.voiceStatus
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.statusShown
                text: shown
                // a new line cross-fades with the one before
                onShownChanged: {
                    if (Theme.reduceMotion || !visible || formerText.length === 0) {
                        formerText = shown
                        return
                    }
                    formerStatus.text = formerText
                    formerText = shown
                    fadeOut.restart()
                    fadeIn.restart()
                }
                property string formerText: ""
                NumberAnimation on opacity { id: fadeIn; running: false; from: 0; to: 1; duration: 160; easing.type: Easing.OutQuad }
                // the latest words stay in sight; an error reads from its start
                elide: bar.showsError ? Text.ElideRight : Text.ElideLeft
                typo: bar.model.voiceDone || bar.showsError ? Typo.BodyMedium : Typo.Body
                color: bar.showsError ? bar.tc.danger : bar.model.voiceDone ? bar.tc.ink : bar.tc.inkSoft
                Accessible.role: bar.showsError ? Accessible.AlertMessage : Accessible.StaticText
                Accessible.name: text
            }
        }

        Row {
            id: hint
            objectName: "hotkeyHint"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            rightPadding: 4
            TypoText {
                anchors.verticalCenter: parent.verticalCenter
                text: "hold"
                typo: Typo.Footnote
            }
            KbdChipRow {
                anchors.verticalCenter: parent.verticalCenter
                glyphs: bar.model.hotkeyKeys
            }
        }

        Rectangle {
            id: mic
            objectName: "micButton"
            readonly property bool hot: micHover.hovered || bar.active
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 16
            color: hot ? Looks.wash(Looks.Highlight, bar.tc) : bar.tc.chipBg
            border.width: 0.5
            border.color: hot ? Looks.wash(Looks.HoverOutline, bar.tc) : bar.tc.hairline
            FocusRing { cornerRadius: 16; gap: 2 }
            Behavior on color {
                enabled: !Theme.reduceMotion
                ColorAnimation { duration: Looks.hoverDuration; easing.type: Easing.OutQuad }
            }
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: bar.listening ? "Stop voice input" : "Start voice input"
            Accessible.onPressAction: bar.model.toggleListening()
            Activation.onActivated: bar.model.toggleListening()
            Icon {
                anchors.centerIn: parent
                width: 14
                height: 14
                name: bar.listening ? "waveform" : "mic"
                color: mic.hot ? bar.tc.accent : bar.tc.inkSoft
                SequentialAnimation on opacity {
                    running: bar.listening && !Theme.reduceMotion && exposure.exposed
                    loops: Animation.Infinite
                    alwaysRunToEnd: true
                    NumberAnimation { to: 0.45; duration: 500 }
                    NumberAnimation { to: 1; duration: 500 }
                }
            }
            HoverHandler { id: micHover }
            HoverCursor { hovered: micHover.hovered }
            TapHandler { onTapped: bar.model.toggleListening() }
        }
    }
}
