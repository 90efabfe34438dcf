// tray_host: a desktop panel's tray for the benchmarks, on the session bus: takes
// the StatusNotifierWatcher name so the app shows its tray item, says "registered"
// once an item is, and otherwise waits until it is ended.
#include "support/FakeTrayHost.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    FakeTrayHost host(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")));
    if (!host.isRunning()) {
        std::fprintf(stderr, "tray_host: the watcher's name is taken\n");
        return 1;
    }
    QObject::connect(&host, &FakeTrayHost::StatusNotifierItemRegistered, &app, [] {
        std::printf("registered\n");
        std::fflush(stdout);
    });
    return app.exec();
}
