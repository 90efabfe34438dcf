import QtQuick
import Pendro

// The shared controls on the theme's canvas, for a reviewer to hold against the
// design: cards, text inputs, the pulse dot, the date field and an open month,
// segmented controls, key chips and the small controls.
Rectangle {
    id: section
    required property LocalCalendar calendar
    readonly property pendroColors tc: Theme.colors

    width: 980
    height: 760
    color: tc.canvas

    component Caption: Text {
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: section.tc.inkDim
    }

    Column {
        x: 32
        y: 32
        width: 420
        spacing: 20

        Card {
            objectName: "labelledCard"
            width: parent.width
            label: "Focus today"
            Text {
                width: parent.width
                text: "Write the quarterly report"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Typography.font(Typo.Body)
                color: Typography.color(Typo.Body, section.tc)
            }
        }
        Card {
            width: parent.width
            Row {
                spacing: 8
                PulseDot { anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "Running · 1h 05m"
                    textFormat: Text.PlainText
                    font: Typography.font(Typo.Caption)
                    color: Typography.color(Typo.Caption, section.tc)
                }
            }
        }

        Caption { text: "InputField: empty, filled, max 300, disabled" }
        InputField { width: parent.width; placeholder: "you@example.com"; typo: Typo.Body }
        InputField { objectName: "focusedField"; width: parent.width; placeholder: "Project name"; text: "Client work" }
        InputField { width: parent.width; placeholder: "At most 300 wide"; maxWidth: 300 }
        InputField { width: parent.width; placeholder: "Disabled"; disabled: true }

        Caption { text: "BigField and ErrorText" }
        BigField { width: parent.width; placeholder: "Enter your email"; maxWidth: 360 }
        ErrorText { width: parent.width; message: "That code is not valid. Check the e-mail and try again." }
    }

    Column {
        x: 500
        y: 32
        width: 448
        spacing: 20

        Caption { text: "PendroSegmented: icons with a selection; no icons, no match" }
        PendroSegmented {
            width: 360
            options: [
                { label: "System", icon: "circle.lefthalf.filled", value: "system" },
                { label: "Light", icon: "sun.max", value: "light" },
                { label: "Dark", icon: "moon", value: "dark" }
            ]
            selection: Theme.manager.mode
        }
        PendroSegmented {
            width: 360
            options: [{ label: "Day", value: "day" }, { label: "Week", value: "week" }, { label: "Month", value: "month" }]
            selection: "year"
        }

        Caption { text: "PendroDateField and its popover (range 15 Mar – 10 May)" }
        Row {
            spacing: 12
            PendroDateField {
                width: 180
                calendar: section.calendar
                date: new Date("2025-04-20T09:00:00+02:00")
                lower: new Date("2025-03-15T14:00:00+01:00")
                upper: new Date("2025-05-10T09:00:00+02:00")
            }
            PulseDot { anchors.verticalCenter: parent.verticalCenter }
        }
        PendroDatePopover {
            width: 300
            radius: 10
            calendar: section.calendar
            date: new Date("2025-04-20T09:00:00+02:00")
            lower: new Date("2025-03-15T14:00:00+01:00")
            upper: new Date("2025-05-10T09:00:00+02:00")
        }

        Caption { text: "KbdChip, KbdChipRow, AvatarCircle" }
        Row {
            spacing: 12
            KbdChip { label: "K" }
            KbdChip { label: "esc"; wide: true }
            KbdChipRow { glyphs: ["⌃", "⌥", "⇧"] }
            KbdChipRow { glyphs: ["⌘", "→"] }
            KbdChipRow { glyphs: ["Ctrl", "Alt", "Shift"] }
            AvatarCircle { initials: "AM"; size: 32 }
            AvatarCircle { initials: "JS"; size: 22; typo: Typo.CountBadge }
        }
    }
}
