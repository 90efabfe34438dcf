// The smallest Qt Quick program made the way the app is made (QGuiApplication, a
// QQmlApplicationEngine, a window of the same size with a Quick Controls text
// field): the baseline that bench/footprint subtracts from the app's memory. It
// draws with the renderer the app would pick.
#include "app/QuickRenderer.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QuickRenderer::applyForThisMachine();
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 1200
    height: 780
    visible: true
    TextField { focus: true }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
