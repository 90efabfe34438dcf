// The session token in a real Secret Service: gnome-keyring on a session bus,
// both started, unlocked and stopped by the test.
#include "net/TokenStore.h"
#include "platform/SecretServiceStore.h"

#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString secretsBusName = QStringLiteral("org.freedesktop.secrets");

// A session bus and a gnome-keyring daemon of the test's own, with a fresh login
// keyring unlocked by a password on the daemon's standard input. Both stop when
// the test ends. Being private, they never touch the user's real keyring, and
// nothing else on a shared test bus (an app started by another test activating a
// keyring of its own) can get in the way.
class PrivateKeyring
{
public:
    bool start(QString* why)
    {
        const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringProgram = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busProgram.isEmpty()) {
            *why = QStringLiteral("no D-Bus session bus can be made here: dbus-daemon is not installed");
            return false;
        }
        if (keyringProgram.isEmpty()) {
            *why = QStringLiteral("gnome-keyring-daemon is not installed (scripts/setup installs it)");
            return false;
        }

        // No display for anything this bus starts: the keyring's unlock prompt
        // (a window, when it can open one) fails at once instead of waiting for a
        // person.
        QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
        headless.remove(QStringLiteral("DISPLAY"));
        headless.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_bus.setProcessEnvironment(headless);
        m_bus.start(busProgram, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted() || !processEventsUntil([&] { return m_bus.canReadLine(); })) {
            *why = QStringLiteral("no D-Bus session bus could be started: ") + m_bus.errorString();
            return false;
        }
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());

        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = headless;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(keyringProgram, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                         QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted()) {
            *why = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
            return false;
        }
        m_keyring.write("integration-test-password");
        m_keyring.closeWriteChannel();

        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("pendro-keyring-test"));
        const bool up = processEventsUntil([&] {
            return bus.isConnected() && bus.interface()->isServiceRegistered(secretsBusName).value();
        });
        QDBusConnection::disconnectFromBus(QStringLiteral("pendro-keyring-test"));
        if (!up) {
            *why = QStringLiteral("gnome-keyring-daemon never offered the Secret Service: ")
                + QString::fromLocal8Bit(m_keyring.readAllStandardError());
            return false;
        }
        return true;
    }

    QDBusConnection bus() const { return QDBusConnection::connectToBus(m_address, QStringLiteral("pendro-keyring")); }

    QProcessEnvironment environment() const { return m_keyring.processEnvironment(); }

    ~PrivateKeyring()
    {
        for (QProcess* p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
            }
        }
    }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

// What another Secret Service client sees under the attributes an earlier version
// (through QtKeychain) used.
QByteArray lookUpWithSecretTool(const PrivateKeyring& keyring, const QString& service, const QString& account)
{
    QProcess tool;
    tool.setProcessEnvironment(keyring.environment());
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), account});
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

void storeWithSecretTool(const PrivateKeyring& keyring, const QStringList& attributes, const QByteArray& secret)
{
    QProcess tool;
    tool.setProcessEnvironment(keyring.environment());
    tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("store"), QStringLiteral("--label=earlier")} + attributes);
    tool.write(secret);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
}

} // namespace

TEST(SecretServiceStore, StoresReadsAndDeletesTheTokenInARealKeyring)
{
    PrivateKeyring keyring;
    QString why;
    if (!keyring.start(&why)) {
        if (why.startsWith(QStringLiteral("no D-Bus session bus")))
            GTEST_SKIP() << why.toStdString();
        FAIL() << why.toStdString();
    }

    const QString service = QStringLiteral("app.pendro.integration-test");
    const QString account = TokenStore::tokenAccount;
    SecretServiceStore secrets(keyring.bus());
    {
        TokenStore tokens(secrets, service);
        finish(tokens.load());
        EXPECT_EQ(tokens.currentAuthToken(), std::nullopt);
    }
    // a session an earlier version stored through QtKeychain is found
    storeWithSecretTool(keyring,
                        {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"), QStringLiteral("type"),
                         QStringLiteral("plaintext"), QStringLiteral("server"), service, QStringLiteral("user"), account},
                        "earlier-t\xc3\xb6ken");
    {
        TokenStore tokens(secrets, service);
        finish(tokens.load());
        EXPECT_EQ(tokens.currentAuthToken(), QStringLiteral("earlier-t\u00f6ken"));
        ASSERT_TRUE(finish(tokens.keychainSave(account, QStringLiteral("s3cret-t\u00f6ken"))));
        EXPECT_EQ(tokens.currentAuthToken(), QStringLiteral("s3cret-t\u00f6ken"));
        ASSERT_TRUE(finish(tokens.keychainSave(account, QStringLiteral("second-token"))));
    }
    EXPECT_EQ(lookUpWithSecretTool(keyring, service, account), "second-token");
    {
        TokenStore restarted(secrets, service);
        finish(restarted.load());
        EXPECT_EQ(restarted.currentAuthToken(), QStringLiteral("second-token"));
        restarted.keychainDelete(account);
        EXPECT_EQ(restarted.currentAuthToken(), std::nullopt);
    }
    // store operations run in call order, so this read comes after the deletion
    const SecretStore::Result after = finish(secrets.read(service, account));
    EXPECT_EQ(after.status, SecretStore::Status::NotFound);
    EXPECT_EQ(lookUpWithSecretTool(keyring, service, account), "");
    TokenStore again(secrets, service);
    finish(again.load());
    EXPECT_EQ(again.currentAuthToken(), std::nullopt);

    // a locked keyring: the service's prompt is asked for; here no one can answer it
    ASSERT_TRUE(finish(secrets.write(service, account, "locked-away")).ok());
    QDBusConnection bus = keyring.bus();
    QDBusMessage lock = QDBusMessage::createMethodCall(secretsBusName, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))});
    const QDBusMessage locked = bus.call(lock);
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
    const SecretStore::Result whileLocked = finish(secrets.read(service, account));
    EXPECT_EQ(whileLocked.status, SecretStore::Status::Unavailable) << whileLocked.error.toStdString();
}

TEST(SecretServiceStore, WithoutAServiceEveryOperationSaysUnavailable)
{
    SecretServiceStore secrets(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                             QStringLiteral("pendro-no-bus")));
    for (const SecretStore::Result& result :
         {finish(secrets.read(QStringLiteral("s"), QStringLiteral("a"))),
          finish(secrets.write(QStringLiteral("s"), QStringLiteral("a"), "secret")),
          finish(secrets.remove(QStringLiteral("s"), QStringLiteral("a")))}) {
        EXPECT_EQ(result.status, SecretStore::Status::Unavailable) << result.error.toStdString();
        EXPECT_FALSE(result.error.contains(QStringLiteral("secret")));
    }
}
