import QtQuick
import Pendro

// A soft gold and blue glow, 640 wide, that swells and brightens over 9 s and
// back. It takes no clicks or hover: what lies behind keeps them.
Item {
    id: root
    readonly property bool dark: Theme.colors.isDark

    implicitWidth: 640
    implicitHeight: 640

    DecorMotion {
        id: motion
        item: root
    }
    // Over a second it grows about 4 points at its faint edge and its colours
    // change by about two steps of 8 bits: a step a second looks as smooth as
    // more, and each repaints the glow and all it lies under. They fall on whole
    // seconds, in the frame in which the aurora behind it repaints the window
    // anyway.
    Pacer {
        id: pulse
        running: motion.allowed
        period: 9000
        reverses: true
        easeInOut: true
        maxFps: 1
    }

    SoftGlow {
        anchors.centerIn: parent
        width: 640
        height: 640
        color: Looks.wash(Looks.HeroGold, Theme.colors)
        middleColor: Looks.wash(Looks.HeroBlue, Theme.colors)
        scale: 1 + 0.08 * pulse.value
        opacity: 0.65 + 0.3 * pulse.value
    }
}
