#include "ui/design/WindowExposure.h"
#include "platform/AppearanceSource.h"
#include "platform/desktop/X11WindowOcclusion.h"
#include "road/XServer.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "ui/design/CaretBlink.h"
#include "ui/design/Pacer.h"
#include "ui/design/ThemeManager.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <memory>

namespace {

// What a window manager would do to the window: the test stands in for one.
class WindowManagerStandIn
{
public:
    WindowManagerStandIn() : m_display(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display()) {}

    void setCardinal(Window window, const char* name, long value)
    {
        XChangeProperty(m_display, window, atom(name), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XFlush(m_display);
    }
    void setStates(Window window, const QList<const char*>& names)
    {
        QList<Atom> atoms;
        for (const char* name : names)
            atoms.append(atom(name));
        XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.constData()), int(atoms.size()));
        XFlush(m_display);
    }
    void remove(Window window, const char* name)
    {
        XDeleteProperty(m_display, window, atom(name));
        XFlush(m_display);
    }
    Window root() const { return DefaultRootWindow(m_display); }

private:
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    Display* m_display;
};

} // namespace

// A decoration moves only while its window is on screen; its clock follows the
// window's exposure both ways, also where Qt's exposure stays as it was: a
// window covered whole by another program's, or on a workspace not shown.
TEST(WindowExposure, DecorationsRestWhileTheirWindowIsOffScreen)
{
    if (!XServer::current())
        GTEST_SKIP() << XServer::unavailableReason().toStdString();
    MemoryUserDefaults defaults;
    AppearanceSource desktop;
    ThemeManager theme(&defaults, &desktop);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Pendro
        Item {
            id: box
            required property ThemeManager theme; Theme.manager: theme
            RunningRing { objectName: "ring"; width: 100; height: 40 }
            PulseDot { objectName: "dot"; y: 50 }
            TextInput { objectName: "field"; y: 80; width: 100; height: 20; focus: true; cursorDelegate: Caret {} }
        })",
                      QUrl(QStringLiteral("qrc:/WindowExposureTest.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(&theme)}})));
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.setGeometry(100, 100, 300, 200);
    root->setParentItem(window.contentItem());
    // The ring's breath, the dot's halo and a focused field's caret: every clock
    // the window's motion runs on.
    Pacer* ring = root->findChild<QQuickItem*>(QStringLiteral("ring"))->findChild<Pacer*>();
    Pacer* halo = root->findChild<QQuickItem*>(QStringLiteral("dot"))->findChild<Pacer*>();
    ASSERT_TRUE(ring && halo);
    // made when the field first shows its cursor
    const auto caret = [&] { return root->findChild<CaretBlink*>(); };
    const auto moving = [&] { return ring->ticking() && halo->ticking() && caret() && caret()->blinking(); };
    const auto resting = [&] { return !ring->ticking() && !halo->ticking() && caret() && !caret()->blinking(); };
    // The field's caret shows in the active window.
    const auto bringUp = [&] {
        window.show();
        window.requestActivate();
    };
    WindowExposure exposure;
    exposure.setWindow(&window);
    // Before the window is first mapped, as the app makes it before its windows.
    X11WindowOcclusion occlusion;
    WindowManagerStandIn manager;
    QWindow cover; // a window of another program, over the whole of ours
    cover.setGeometry(50, 50, 400, 300);

    bringUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(processEventsUntil(moving));
    EXPECT_TRUE(exposure.exposed());

    struct Case
    {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    // Closing a window lets its native window go: each case asks for the current one.
    const auto id = [&] { return Window(window.winId()); };
    const QList<Case> cases{
        {"closed", [&] { window.close(); }, bringUp},
        {"covered by another window", [&] { cover.show(); }, [&] { cover.hide(); }},
        {"on a workspace not shown",
         [&] {
             manager.setCardinal(id(), "_NET_WM_DESKTOP", 0);
             manager.setCardinal(manager.root(), "_NET_CURRENT_DESKTOP", 1);
         },
         [&] { manager.setCardinal(manager.root(), "_NET_CURRENT_DESKTOP", 0); }},
        {"hidden by the window manager", [&] { manager.setStates(id(), {"_NET_WM_STATE_HIDDEN"}); },
         [&] { manager.setStates(id(), {"_NET_WM_STATE_ABOVE"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        EXPECT_TRUE(processEventsUntil(resting));
        EXPECT_FALSE(exposure.exposed());
        c.show();
        EXPECT_TRUE(processEventsUntil(moving));
        EXPECT_TRUE(exposure.exposed());
    }
    manager.remove(manager.root(), "_NET_CURRENT_DESKTOP");
}
