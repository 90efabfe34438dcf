#include "XServer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// The road tests run on an X server of their own, which this program joins before
// its application object exists: the app under test and the screenshots of the
// whole screen then share one display, whatever display (if any) ctest runs under.
// Listing the tests (ctest's discovery) needs no display.
int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;

    auto server = std::make_unique<XServer>();
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        QString why;
        if (server->start(&why)) {
            qputenv("DISPLAY", server->display().toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
            XServer::setCurrent(server.get());
        } else {
            XServer::setUnavailableReason(why);
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("PendroRoadTests"));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // the application's display connection closes before its server goes
    XServer::setCurrent(nullptr);
    server.reset();
    return result;
}
