// The voice panel under real window managers and compositors on the test's own X
// server: openbox, which drops the sticky state, and xcompmgr, started and stopped
// while the panel shows.
#include "platform/desktop/PortalFileChooser.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

// after Qt's headers: Xlib defines names they use
#include "PanelWindowTest.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A connection of the test's own, to read what the X server holds.
class Server
{
public:
    Server() : m_display(XServer::current() ? XOpenDisplay(qPrintable(XServer::current()->display())) : nullptr) {}
    ~Server()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }

    std::optional<unsigned long> cardinal(Window window, const char* name) const
    {
        XSync(m_display, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1, False, AnyPropertyType,
                               &type, &format, &count, &left, &data)
                == Success
            && data && format == 32 && count == 1)
            value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul; // Xlib widens to long
        if (data)
            XFree(data);
        return value;
    }
    bool viewable(Window window) const
    {
        XSync(m_display, False);
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }
    bool hasProperty(Window window, const char* name) const
    {
        XSync(m_display, False);
        int count = 0;
        Atom* atoms = XListProperties(m_display, window, &count);
        const Atom wanted = XInternAtom(m_display, name, False);
        const bool has = atoms && std::find(atoms, atoms + count, wanted) != atoms + count;
        if (atoms)
            XFree(atoms);
        return has;
    }
    // A request to the window manager, as pagers and clients send them.
    void ask(Window window, const char* message, long value) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, message, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = value;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
        XSync(m_display, False);
    }
    void switchToDesktop(unsigned long desktop) const { ask(root(), "_NET_CURRENT_DESKTOP", long(desktop)); }
    QImage pixels(const QRect& area) const { return screenPixels(m_display, area); }

private:
    Display* m_display;
};

// A program of the desktop's, run on the test's X server until the test ends.
class DesktopProgram
{
public:
    bool start(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, XServer::current()->display());
        // its settings and logs stay with the test
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        env.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u"cache"_s));
        env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        return m_process.waitForStarted(10000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    ~DesktopProgram() { stop(); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

class FloatingWindowManagers : public PanelWindowTest
{
protected:
    static void requireProgram(const char* name)
    {
        if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            GTEST_SKIP() << name << " is not installed (scripts/setup installs it)";
    }

    VoicePanel::Dependencies deps() { return PanelWindowTest::deps(&x11); }

    Server server;
};

} // namespace

// Openbox keeps no sticky state: the panel asks to be on every desktop before it
// is mapped, and stays shown when the user switches to another workspace.
TEST_F(FloatingWindowManagers, UnderOpenboxThePanelStaysOnEveryWorkspace)
{
    requireProgram("openbox");
    DesktopProgram openbox;
    ASSERT_TRUE(openbox.start(u"openbox"_s, {u"--sm-disable"_s}));
    // Its desktops are announced before it handles requests: a window's frame
    // extents, asked for, come from its event loop.
    const Window probe = XCreateSimpleWindow(server.display(), server.root(), 0, 0, 1, 1, 0, 0, 0);
    ASSERT_TRUE(processEventsUntil([&] {
        if (server.cardinal(server.root(), "_NET_NUMBER_OF_DESKTOPS").value_or(0) < 2)
            return false;
        server.ask(probe, "_NET_REQUEST_FRAME_EXTENTS", 0);
        return server.hasProperty(probe, "_NET_FRAME_EXTENTS");
    })) << "openbox never took the screen";
    XDestroyWindow(server.display(), probe);

    // An ordinary window on the first workspace shows when the switch is done.
    QWindow ordinary;
    ordinary.setGeometry(40, 40, 200, 120);
    ordinary.show();
    ASSERT_TRUE(processEventsUntil([&] { return server.viewable(Window(ordinary.winId())); }));

    VoicePanel panel(deps());
    panel.show();
    ASSERT_TRUE(panel.window());
    const Window shown = Window(panel.window()->winId());
    ASSERT_TRUE(processEventsUntil([&] { return server.viewable(shown); }));
    EXPECT_EQ(server.cardinal(shown, "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    EXPECT_EQ(server.cardinal(shown, "_COMPTON_SHADOW"), 0u);

    for (const unsigned long desktop : {1ul, 0ul, 1ul}) {
        SCOPED_TRACE(desktop);
        server.switchToDesktop(desktop);
        ASSERT_TRUE(processEventsUntil([&] {
            return server.cardinal(server.root(), "_NET_CURRENT_DESKTOP") == desktop
                   && server.viewable(Window(ordinary.winId())) == (desktop == 0);
        }));
        EXPECT_TRUE(server.viewable(shown));
    }
    panel.close();
    ordinary.close();
    openbox.stop();
}

// A compositor that starts gets a see-through panel with no shadow around it; one
// that stops gets the panel cut to the pill, drawn in paper: never a dark box the
// size of the panel.
TEST_F(FloatingWindowManagers, ACompositorThatStartsOrStopsIsFollowed)
{
    requireProgram("xcompmgr");
    ASSERT_FALSE(x11.hasCompositor());
    // Without a compositor the X server draws the root in its own colour: the
    // see-through parts of a panel with alpha would be black over it.
    const QRgb beneath = qRgb(0x20, 0xa0, 0x60) | 0xff000000u;
    XSetWindowBackground(server.display(), server.root(), beneath & 0xffffffu);
    XClearWindow(server.display(), server.root());
    XSync(server.display(), False);
    const auto rootBackToBlack = qScopeGuard([&] {
        XSetWindowBackground(server.display(), server.root(),
                             BlackPixel(server.display(), DefaultScreen(server.display())));
        XClearWindow(server.display(), server.root());
        XSync(server.display(), False);
    });
    VoicePanel panel(deps());
    panel.show();
    ASSERT_TRUE(panel.window() && QTest::qWaitForWindowExposed(panel.window()));
    EXPECT_FALSE(panel.window()->property("translucent").toBool());

    // with client-side shadows, as the issue saw them
    DesktopProgram compositor;
    ASSERT_TRUE(compositor.start(u"xcompmgr"_s, {u"-c"_s}));
    ASSERT_TRUE(processEventsUntil([&] {
        return x11.hasCompositor() && panel.window() && panel.window()->property("translucent").toBool()
               && panel.window()->isExposed();
    })) << "the panel was not made again for the compositor";
    EXPECT_TRUE(panel.window()->mask().isEmpty());
    EXPECT_EQ(server.cardinal(Window(panel.window()->winId()), "_COMPTON_SHADOW"), 0u);

    // Nothing around the pill but its own soft shadow: no shadow of the panel's
    // frame. The compositor draws the screen beneath in a colour of its own.
    const auto pillOnScreen = [&] {
        QQuickItem* pill = panel.window()->findChild<QQuickItem*>(u"voicePill"_s);
        return pill->property("shape").toRectF().toAlignedRect().translated(panel.window()->position());
    };
    const QRect around = QRect(panel.window()->position(), panel.window()->size()).adjusted(-24, -24, 24, 24)
                         & QGuiApplication::primaryScreen()->geometry();
    // The panel made before the compositor started goes, and its shadow with it.
    QImage picture;
    int drawnOutside = -1;
    const auto outsideThePill = [&] {
        const QRgb screen = server.pixels(QRect(0, 0, 1, 1)).pixel(0, 0);
        picture = server.pixels(around);
        const QRect pill = pillOnScreen().adjusted(-16, -16, 16, 16).translated(-around.topLeft());
        if (picture.pixel(pill.center()) == screen)
            return -1; // the pill is not drawn yet
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawn += !pill.contains(x, y) && picture.pixel(x, y) != screen;
        return drawn;
    };
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    EXPECT_TRUE(processEventsUntil([&] { return (drawnOutside = outsideThePill()) == 0; }))
        << drawnOutside << " pixels drawn around the pill";
    picture.save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/panel-under-xcompmgr.png"));

    compositor.stop();
    ASSERT_TRUE(processEventsUntil([&] {
        return !x11.hasCompositor() && panel.window() && !panel.window()->property("translucent").toBool()
               && !panel.window()->mask().isEmpty() && panel.window()->isExposed();
    })) << "the panel was not made again when the compositor stopped";
    // Only the pill is drawn; around it the root's colour, no black box.
    EXPECT_TRUE(processEventsUntil([&] {
        XClearWindow(server.display(), server.root()); // what the compositor left
        picture = server.pixels(around);
        const QRect pill = pillOnScreen().adjusted(-2, -2, 2, 2).translated(-around.topLeft());
        drawnOutside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawnOutside += !pill.contains(x, y) && picture.pixel(x, y) != beneath;
        return drawnOutside == 0;
    })) << drawnOutside
        << " pixels drawn around the pill once the compositor stopped";
}

// The portal names the window a question belongs to as the X server knows it.
TEST_F(FloatingWindowManagers, APortalQuestionNamesItsX11Window)
{
    QWindow window;
    window.setTitle(u"Pendro portal parent"_s);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QProcess info;
    info.start(u"xwininfo"_s, {u"-name"_s, window.title()});
    ASSERT_TRUE(info.waitForFinished(10000));
    // "xwininfo: Window id: 0x1e00003 "Pendro portal parent""
    const QString said = QString::fromLocal8Bit(info.readAllStandardOutput());
    const qsizetype at = said.indexOf(u"Window id: 0x"_s);
    ASSERT_GE(at, 0) << qPrintable(said);
    const QString hex = said.mid(at + 13).section(u' ', 0, 0);
    EXPECT_EQ(PortalFileChooser::parentWindow(window.winId()), u"x11:"_s + hex);
    EXPECT_EQ(PortalFileChooser::parentWindow(0), QString());
}
