#include "support/EventLoop.h"
#include "platform/AppearanceSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The settings part of a desktop portal, served from its own connection to the
// session bus, answering as the real one does: a variant inside a variant.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QHash<QString, QVariant> settings;

    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}

    bool publish()
    {
        return m_bus.registerObject(portalPath, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(portalService);
    }
    void unpublish()
    {
        m_bus.unregisterService(portalService);
        m_bus.unregisterObject(portalPath);
    }

    void set(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        settings.insert(nameSpace + u'/' + key, value);
    }
    void change(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        set(nameSpace, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        const auto it = settings.constFind(nameSpace + u'/' + key);
        if (it == settings.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

private:
    QDBusConnection m_bus;
};

class PortalAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService))
            GTEST_SKIP() << "a desktop portal runs on this bus";
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        portal = std::make_unique<FakePortal>(*m_bus);
    }
    void TearDown() override
    {
        if (portal)
            portal->unpublish();
        portal.reset();
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    std::unique_ptr<FakePortal> portal;

private:
    std::unique_ptr<QDBusConnection> m_bus;
};

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");

TEST_F(PortalAppearanceTest, ReadsTheSchemeAndTheAnimationsSetting)
{
    portal->set(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    portal->set(gnomeInterface, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(portal->publish());

    PortalAppearanceSource source;
    EXPECT_TRUE(processEventsUntil([&] {
        return source.scheme() == AppearanceSource::Scheme::Dark && !source.animationsEnabled();
    }));
}

TEST_F(PortalAppearanceTest, FollowsLiveChanges)
{
    portal->set(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    ASSERT_TRUE(portal->publish());
    PortalAppearanceSource source;
    ASSERT_TRUE(processEventsUntil([&] { return source.scheme() == AppearanceSource::Scheme::Light; }));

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

#include "PortalAppearanceSourceTest.moc"
