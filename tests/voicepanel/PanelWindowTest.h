#pragma once

#include "platform/AppearanceSource.h"
#include "platform/desktop/X11FloatingWindows.h"
#include "road/XServer.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"
#include "ui/design/ThemeManager.h"
#include "ui/voice/VoicePanel.h"
#include "voice/VoiceManager.h"

#include <QImage>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// A voice panel's parts on the test program's X server: the voice engine it shows,
// a light theme, the QML engine, and the X11 window system's side.
class PanelWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XServer::current())
            GTEST_SKIP() << "no X server of the test's own: " << qPrintable(XServer::unavailableReason());
        engine.addImportPath(QStringLiteral("qrc:/"));
        theme.setMode(QStringLiteral("light"));
    }

    VoicePanel::Dependencies deps(FloatingWindows* floating) { return {&engine, &voice, &theme, floating}; }

    ManualClock clock{QDateTime::fromString(QStringLiteral("2025-03-04T09:00:00Z"), Qt::ISODate), QTimeZone::utc()};
    VoiceManager voice{VoiceManager::Dependencies{nullptr, &clock}};
    MemoryUserDefaults defaults;
    AppearanceSource appearance;
    ThemeManager theme{&defaults, &appearance};
    QQmlEngine engine;
    X11FloatingWindows x11;
};

// The screen's pixels in `area`, as the X server draws them.
inline QImage screenPixels(Display* display, const QRect& area)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            picture.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000u);
    XDestroyImage(image);
    return picture;
}
