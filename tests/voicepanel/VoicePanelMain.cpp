#include "road/XServer.h"
#include "ui/design/DesignFonts.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// The panel's tests run on an X server of their own (no window manager, no
// compositor), joined before the application object exists; listing the tests
// needs no display, and without Xvfb the window system's cases are skipped.
int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;

    auto server = std::make_unique<XServer>();
    QString why;
    if (!listing && server->start(&why)) {
        qputenv("DISPLAY", server->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_QUICK_BACKEND", "software"); // as the app draws without a GPU
        XServer::setCurrent(server.get());
    } else {
        XServer::setUnavailableReason(listing ? QStringLiteral("listing") : why);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("PendroPanelTests"));
        DesignFonts::load();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    XServer::setCurrent(nullptr);
    server.reset();
    return result;
}
