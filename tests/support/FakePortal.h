#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>

// The settings part of a desktop portal, served from its own connection to the
// session bus, answering as the real one does: a variant inside a variant.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

    QHash<QString, QVariant> settings;

    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}

    bool publish()
    {
        return m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(service);
    }
    void unpublish()
    {
        m_bus.unregisterService(service);
        m_bus.unregisterObject(path);
    }

    void set(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        settings.insert(nameSpace + u'/' + key, value);
    }
    void change(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        set(nameSpace, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(path, settingsInterface, QStringLiteral("SettingChanged"));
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

// A test whose desktop portal is the fake, on a private bus of its own (a
// dbus-daemon started for the test), so that tests running side by side never
// meet on one bus. `appBus()` is the connection the code under test uses.
class FakePortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
            GTEST_SKIP() << "no dbus-daemon";
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        portal = std::make_unique<FakePortal>(QDBusConnection::connectToBus(address, portalName));
        m_app = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, appName));
        ASSERT_TRUE(m_app->isConnected());
    }
    void TearDown() override
    {
        if (portal)
            portal->unpublish();
        portal.reset();
        m_app.reset();
        QDBusConnection::disconnectFromBus(portalName);
        QDBusConnection::disconnectFromBus(appName);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(10000);
        }
    }

    QDBusConnection appBus() const { return *m_app; }

    std::unique_ptr<FakePortal> portal;
    QString address; // of the test's bus

private:
    static inline const QString portalName = QStringLiteral("fake-portal");
    static inline const QString appName = QStringLiteral("app-under-test");

    QProcess m_daemon;
    std::unique_ptr<QDBusConnection> m_app;
};
