#include "platform/desktop/X11HotkeySource.h"

#include "support/EventLoop.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's event names would shadow Qt's.
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut

namespace {

using M = HotkeySource::Modifiers;
const M none;
const M control = HotkeySource::Control;
const M alt = HotkeySource::Alt;
const M shift = HotkeySource::Shift;
const M super = HotkeySource::Super;

// (Xvfb's key map has no Meta key and no Super key of its own: xdotool maps a
// spare key code to Super for the moment of the press.) The X server lets go of
// the keys an XTEST client holds when it disconnects, so a key stays down only
// while the xdotool that pressed it runs.

// Runs xdotool to its end without turning the event loop: what it typed waits,
// unread, on the source's connection.
void xdotool(const QStringList& args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

std::string text(M held)
{
    return QString::number(held.toInt(), 16).toStdString();
}

} // namespace

// An X server of the test's own (keys typed by a test running beside it would be
// seen too), typed on by xdotool.
class HotkeySourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!server.waitForReadyRead(20000))
            GTEST_SKIP() << "Xvfb cannot start";
        outerDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":" + server.readLine().trimmed());
        QObject::connect(&source, &HotkeySource::modifiersChanged, [this](M held) { seen.append(held); });
    }
    void TearDown() override
    {
        source.stop();
        for (auto& holder : holders) {
            holder->kill();
            holder->waitForFinished();
        }
        server.kill();
        server.waitForFinished();
        qputenv("DISPLAY", outerDisplay);
    }

    // Presses the keys and keeps them down (until a keyup, or the end of the test).
    void hold(const QStringList& keys)
    {
        auto holder = std::make_unique<QProcess>();
        holder->start(QStringLiteral("xdotool"), QStringList{"keydown"} + keys + QStringList{"sleep", "600"});
        ASSERT_TRUE(holder->waitForStarted());
        holders.push_back(std::move(holder));
    }

    bool waitFor(M held)
    {
        return processEventsUntil([&] { return !seen.isEmpty() && seen.last() == held; }, std::chrono::seconds(10));
    }

    QProcess server;
    QByteArray outerDisplay;
    X11HotkeySource source;
    QList<M> seen;
    std::vector<std::unique_ptr<QProcess>> holders;
};

TEST_F(HotkeySourceTest, EachModifierKeyIsReported)
{
    struct Case
    {
        const char* key;
        M held;
    };
    ASSERT_TRUE(source.start());
    for (const Case& c :
         {Case{"Control_L", control}, Case{"Control_R", control}, Case{"Alt_L", alt}, Case{"Alt_R", alt},
          Case{"Shift_L", shift}, Case{"Shift_R", shift}, Case{"Super_L", super}, Case{"Super_R", super}}) {
        SCOPED_TRACE(c.key);
        hold({c.key});
        EXPECT_TRUE(waitFor(c.held)) << text(seen.value(seen.size() - 1));
        xdotool({"keyup", c.key});
        EXPECT_TRUE(waitFor(none));
    }
}

// The default hotkey pressed one key at a time, with a letter typed meanwhile:
// the letter leaves no trace.
TEST_F(HotkeySourceTest, OtherKeysAreNeverReported)
{
    LogCapture logs(QtDebugMsg);
    ASSERT_TRUE(source.start());
    hold({"Control_L"});
    ASSERT_TRUE(waitFor(control));
    hold({"Alt_L"});
    ASSERT_TRUE(waitFor(control | alt));
    hold({"Shift_L"});
    ASSERT_TRUE(waitFor(control | alt | shift));
    xdotool({"key", "a", "Return", "space"});
    xdotool({"keyup", "Shift_L"});
    ASSERT_TRUE(waitFor(control | alt));
    xdotool({"keyup", "Control_L", "Alt_L"});
    ASSERT_TRUE(waitFor(none));
    EXPECT_EQ(seen, QList<M>({control, control | alt, control | alt | shift, control | alt, alt, none}));
    EXPECT_TRUE(logs.lines().isEmpty()) << logs.lines().join('\n').toStdString();
}

// A release the source never got (a console switch, a screen locker's grab) is
// mended by reading the server's key map again; that happens when the focus
// moves, never on a clock.
TEST_F(HotkeySourceTest, TheKeyMapIsReadAgainWhenTheFocusMoves)
{
    ASSERT_TRUE(source.start());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const Window root = DefaultRootWindow(display);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    struct Case
    {
        const char* name;
        std::function<void()> moveFocus;
    };
    const QList<Case> cases{
        {"without a window manager, the input focus",
         [&] {
             XSetInputFocus(display, None, RevertToNone, CurrentTime);
             XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
         }},
        {"a window manager's active window",
         [&] {
             const unsigned long noWindow = 0;
             XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(&noWindow), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = source.keymapReads();
        c.moveFocus();
        XFlush(display);
        EXPECT_TRUE(processEventsUntil([&] { return source.keymapReads() > before; }, std::chrono::seconds(10)));
    }
    XCloseDisplay(display);
}

TEST_F(HotkeySourceTest, KeysHeldBeforeStartCount)
{
    X11HotkeySource watcher;
    QList<M> watched;
    QObject::connect(&watcher, &HotkeySource::modifiersChanged, [&](M held) { watched.append(held); });
    ASSERT_TRUE(watcher.start());
    hold({"Control_R"});
    ASSERT_TRUE(processEventsUntil([&] { return watched.contains(control); }));
    ASSERT_TRUE(source.start());
    EXPECT_EQ(seen, QList<M>({control}));
}

// A second source, left running, shows that the keys were pressed.
TEST_F(HotkeySourceTest, NothingIsReportedAfterStop)
{
    X11HotkeySource watcher;
    QList<M> watched;
    QObject::connect(&watcher, &HotkeySource::modifiersChanged, [&](M held) { watched.append(held); });
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(source.start());
    source.stop();
    xdotool({"key", "Control_L"});
    hold({"Shift_L"});
    ASSERT_TRUE(processEventsUntil([&] { return watched.contains(shift); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
}

// Without an X server only the application's own key events are seen.
TEST(LocalHotkeyTest, WithoutAnXServerTheAppsOwnKeysCount)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11HotkeySource source;
    QList<HotkeySource::Modifiers> seen;
    QObject::connect(&source, &HotkeySource::modifiersChanged,
                     [&](HotkeySource::Modifiers held) { seen.append(held); });
    EXPECT_FALSE(source.start());
    qputenv("DISPLAY", display);

    QObject window;
    auto send = [&](QEvent::Type type, int key, quint32 scanCode) {
        QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(&window, &event);
    };
    send(QEvent::KeyPress, Qt::Key_Control, 37);
    send(QEvent::KeyPress, Qt::Key_Meta, 64);
    send(QEvent::KeyPress, Qt::Key_A, 38);
    send(QEvent::KeyRelease, Qt::Key_A, 38);
    send(QEvent::KeyPress, Qt::Key_Super_R, 134);
    send(QEvent::KeyRelease, Qt::Key_Control, 37);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &deactivate);
    EXPECT_EQ(seen, QList<HotkeySource::Modifiers>({control, control | alt, control | alt | super, alt | super, none}));
}
