// The smallest Qt Quick program made the way the app is made (QGuiApplication, a
// QQmlApplicationEngine, a window of the same size with a Quick Controls text
// field): the baseline that bench/footprint subtracts from the app's memory. It
// draws with the renderer the app would pick.
//   bare_window           the window, still
//   bare_window --pulse   with one 6-point dot redrawn 10 times a second, the app's
//                         animation rate: the least any animation costs here
//   bare_window --ring    a running card's motion in plain Qt Quick: an outline and
//                         its glow breathing 1.8 s each way and a dot whose halo
//                         grows and fades every 1.6 s, both redrawn 10 times a second
#include "app/QuickRenderer.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QuickRenderer::applyForThisMachine();
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("pulse"), app.arguments().contains(u"--pulse")},
                                 {QStringLiteral("ring"), app.arguments().contains(u"--ring")}});
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    required property bool pulse
    required property bool ring
    width: 1200
    height: 780
    visible: true
    TextField { focus: true }
    Rectangle {
        x: 600
        y: 390
        width: 6
        height: 6
        radius: 3
        color: "#D9822B"
        visible: window.pulse
        Timer {
            interval: 100
            repeat: true
            running: parent.visible
            onTriggered: parent.opacity = parent.opacity > 0.7 ? 0.5 : 0.9
        }
    }
    Item {
        id: card
        x: 240
        y: 300
        width: 720
        height: 140
        visible: window.ring
        property real breath: 0
        property real halo: 0
        Timer {
            interval: 100
            repeat: true
            running: card.visible
            onTriggered: {
                const now = Date.now()
                const pass = Math.floor(now / 1800)
                const t = (now % 1800) / 1800
                card.breath = (1 - Math.cos(Math.PI * (pass % 2 ? 1 - t : t))) / 2
                card.halo = (now % 1600) / 1600
            }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -6
            radius: 20
            color: "transparent"
            border.width: 6
            border.color: "#D9822B"
            opacity: 0.15 + 0.45 * card.breath
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: 2
            border.color: "#D9822B"
            opacity: 0.45 + 0.55 * card.breath
        }
        Rectangle {
            width: 6 + 9.6 * card.halo
            height: width
            radius: width / 2
            x: 27 - width / 2
            y: 27 - width / 2
            color: "#D9822B"
            opacity: 0.8 * (1 - card.halo)
        }
        Rectangle {
            x: 24
            y: 24
            width: 6
            height: 6
            radius: 3
            color: "#D9822B"
        }
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
