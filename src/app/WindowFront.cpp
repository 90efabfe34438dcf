#include "WindowFront.h"

#include "platform/SingleInstance.h"

#include <QQmlApplicationEngine>
#include <QWindow>

void bringWindowsForwardOnRequest(SingleInstance& instance, QQmlApplicationEngine& engine)
{
    QObject::connect(&instance, &SingleInstance::showRequested, &engine, [&engine] { bringWindowsForward(engine); });
}

void bringWindowsForward(QQmlApplicationEngine& engine)
{
    for (QObject* object : engine.rootObjects()) {
        if (auto* window = qobject_cast<QWindow*>(object)) {
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
            // A closed window keeps its place and size; given as its own, the window
            // manager puts it back there instead of placing it as a new window.
            if (!window->isVisible())
                window->setGeometry(window->geometry());
            window->show();
            window->raise();
            window->requestActivate();
        }
    }
}
