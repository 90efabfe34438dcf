/*
 * Runs PortalAppearanceSource against a fake settings portal and checks the colour scheme and
 * animation flag it reports. Each test stores its starting values and publishes the portal before
 * it builds the source. It then runs the event loop until the expected state appears, because
 * D-Bus answers and change signals arrive asynchronously.
 */
#include "platform/AppearanceSource.h"
#include "support/EventLoop.h"
#include "support/FakePortal.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using PortalAppearanceTest = FakePortalTest;

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");

TEST_F(PortalAppearanceTest, ReadsTheSchemeAndTheAnimationsSetting)
{
    // The scheme travels as an unsigned integer: 1 reads as Dark, 2 as Light and 0 as Unknown.
    portal->set(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    portal->set(gnomeInterface, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(portal->publish());

    PortalAppearanceSource source(appBus());
    EXPECT_TRUE(processEventsUntil(
        [&] { return source.scheme() == AppearanceSource::Scheme::Dark && !source.animationsEnabled(); }));
}

TEST_F(PortalAppearanceTest, FollowsLiveChanges)
{
    portal->set(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    ASSERT_TRUE(portal->publish());
    PortalAppearanceSource source(appBus());
    ASSERT_TRUE(processEventsUntil([&] { return source.scheme() == AppearanceSource::Scheme::Light; }));

    // Attached only once Light has arrived, so the first read is not counted: 2 to 1 and 1 to 0
    // make the two signals.
    QSignalSpy schemes(&source, &AppearanceSource::schemeChanged);
    portal->change(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    ASSERT_TRUE(processEventsUntil([&] { return source.scheme() == AppearanceSource::Scheme::Dark; }));
    portal->change(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(0u));
    ASSERT_TRUE(processEventsUntil([&] { return source.scheme() == AppearanceSource::Scheme::Unknown; }));
    EXPECT_EQ(schemes.size(), 2);

    portal->change(gnomeInterface, QStringLiteral("enable-animations"), false);
    EXPECT_TRUE(processEventsUntil([&] { return !source.animationsEnabled(); }));
}

} // namespace
