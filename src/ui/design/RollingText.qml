import QtQuick
import Pendro

// A text whose changes roll in character by character, like a counter: a new
// character rises from below as the old one leaves upwards. The same text again
// does not move; with reduced motion changes jump.
Item {
    id: root
    required property ThemeManager theme
    property string text: ""
    property font font: Typography.font(Typo.Body)
    property color color: theme.colors.ink

    implicitWidth: row.implicitWidth
    implicitHeight: metrics.height
    clip: true
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font: root.font
    }

    Row {
        id: row
        Repeater {
            model: root.text.length
            Item {
                id: slot
                required property int index
                readonly property string glyph: root.text.charAt(index)
                property string shown: ""
                property string leaving: ""
                // 1 at rest; a roll steps on the decorations' shared ticks
                readonly property real progress: roll.running ? roll.value : 1
                property bool ready: false
                // a character that appears with the text does not roll
                Component.onCompleted: { shown = glyph; ready = true }

                width: Math.max(now.implicitWidth, progress < 1 ? old.implicitWidth : 0)
                height: metrics.height

                onGlyphChanged: {
                    if (!ready || glyph === shown)
                        return
                    leaving = shown
                    shown = glyph
                    if (root.theme.reduceMotion) {
                        roll.running = false
                        return
                    }
                    roll.restart()
                }
                Pacer {
                    id: roll
                    once: true
                    period: Looks.rollDuration
                    easeOut: true
                    // the running ring's and the pulse dot's rate: a roll adds no frames
                    maxFps: 10
                }
                Text {
                    id: old
                    text: slot.leaving
                    visible: slot.progress < 1
                    y: -slot.height * slot.progress
                    opacity: 1 - slot.progress
                    font: root.font
                    color: root.color
                    textFormat: Text.PlainText
                }
                Text {
                    id: now
                    text: slot.shown
                    y: slot.height * (1 - slot.progress)
                    opacity: slot.progress
                    font: root.font
                    color: root.color
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
