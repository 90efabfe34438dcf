// The smallest Qt Quick program made the way the app is made (QGuiApplication, a
// QQmlApplicationEngine, a window of the same size with a Quick Controls text
// field): the baseline that bench/footprint subtracts from the app's memory. It
// draws with the renderer the app would pick.
//   bare_window           the window, still
//   bare_window --pulse   with one 6-point dot redrawn 10 times a second, the app's
//                         animation rate: the least any animation costs here
#include "app/QuickRenderer.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QuickRenderer::applyForThisMachine();
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("pulse"), app.arguments().contains(u"--pulse")}});
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    required property bool pulse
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
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
