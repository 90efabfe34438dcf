/*
 * Drives the theme from a fake desktop portal, through the appearance source and the manager, down
 * to colours and a live QML ring. Each test fills the portal and publishes it before building the
 * source, then changes one setting and runs the event loop until the effect arrives. The manager
 * is given pointers to the defaults and the source, so it is declared after both and destroyed
 * before them.
 */
#include "platform/AppearanceSource.h"
#include "support/EventLoop.h"
#include "support/FakePortal.h"
#include "support/MemoryUserDefaults.h"
#include "ui/design/Pacer.h"
#include "ui/design/Theme.h"
#include "ui/design/ThemeManager.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The portal groups its settings by namespace: color-scheme is set under this one,
// enable-animations under the one below.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");

using ThemePortalTest = FakePortalTest;

// The desktop switches from light to dark while the app follows the system.
TEST_F(ThemePortalTest, SystemModeFollowsTheDesktopToDark)
{
    // The u suffix makes the QVariant hold an unsigned int, the type the portal standard gives
    // color-scheme; a plain 2 would be stored as an int.
    portal->set(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u)); // prefers light
    ASSERT_TRUE(portal->publish());
    MemoryUserDefaults defaults;
    PortalAppearanceSource desktop(appBus());
    ThemeManager theme(&defaults, &desktop);
    ASSERT_EQ(theme.mode(), u"system");
    ASSERT_TRUE(processEventsUntil([&] { return desktop.scheme() == AppearanceSource::Scheme::Light; }));
    // The source can know the scheme before the manager has acted on it, so events already posted
    // get one more round.
    QCoreApplication::processEvents();
    EXPECT_EQ(theme.resolvedMode(), u"light");
    EXPECT_EQ(theme.colors(), PendroColors::light());

    // Made only after the light state has settled, so the first signal it counts comes from the
    // change below.
    QSignalSpy changed(&theme, &ThemeManager::changed);
    portal->change(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u)); // prefers dark
    ASSERT_TRUE(processEventsUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(theme.resolvedMode(), u"dark");
    EXPECT_EQ(theme.colors(), PendroColors::dark());
    EXPECT_TRUE(theme.colors().isDark);
}

// Reduced motion from the desktop stills the running ring at its middle strength
// and stops its clock.
TEST_F(ThemePortalTest, ReducedMotionStillsTheRunningRing)
{
    portal->set(gnomeInterface, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(portal->publish());
    MemoryUserDefaults defaults;
    PortalAppearanceSource desktop(appBus());
    ThemeManager theme(&defaults, &desktop);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Pendro
        RunningRing { width: 200; height: 60 }
        )",
                      QUrl(QStringLiteral("qrc:/ThemePortalTest.qml")));
    ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
    QQuickWindow window;
    Theme::of(&window)->setManager(&theme);
    // With the parent among the initial properties, the ring already sits in the themed window
    // while it is being created. The unique_ptr owns the ring and, declared last, destroys it
    // before the window and the engine.
    const QVariantMap inWindow{{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}};
    std::unique_ptr<QQuickItem> ring(qobject_cast<QQuickItem*>(component.createWithInitialProperties(inWindow)));
    ASSERT_TRUE(ring) << component.errorString().toStdString();
    window.resize(240, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* breath = ring->findChild<Pacer*>();
    ASSERT_TRUE(breath);
    EXPECT_TRUE(breath->ticking());

    ring->setVisible(false); // nothing to see: nothing ticks
    EXPECT_FALSE(breath->ticking());
    ring->setVisible(true);
    EXPECT_TRUE(breath->ticking());

    portal->change(gnomeInterface, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(processEventsUntil([&] { return theme.reduceMotion(); }));
    // No further events are run after the manager reports the change, so the clock must have
    // stopped by then.
    EXPECT_FALSE(breath->ticking());
    EXPECT_DOUBLE_EQ(ring->property("ringOpacity").toDouble(), 0.7);
    EXPECT_DOUBLE_EQ(ring->property("glowOpacity").toDouble(), 0.3);

    // a ring that appears while motion is reduced stays still when it is allowed
    // again, in its dim state; the ring that was breathing breathes on
    std::unique_ptr<QQuickItem> later(qobject_cast<QQuickItem*>(component.createWithInitialProperties(inWindow)));
    ASSERT_TRUE(later);
    portal->change(gnomeInterface, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(processEventsUntil([&] { return !theme.reduceMotion(); }));
    EXPECT_TRUE(breath->ticking());
    EXPECT_FALSE(later->findChild<Pacer*>()->ticking());
    EXPECT_DOUBLE_EQ(later->property("ringOpacity").toDouble(), 0.45);
    EXPECT_DOUBLE_EQ(later->property("glowOpacity").toDouble(), 0.15);
}

} // namespace
