/*
 * Starts a D-Bus daemon and then a keyring daemon on it, both in a prepared environment. The order
 * is fixed: the bus prints its address, the keyring needs that address in its environment, and
 * only then can the bus be asked whether the secrets service has appeared. A failure at any step
 * ends the start with a reason, and the destructor stops whatever is running by then.
 */
#include "PrivateKeyring.h"

#include "EventLoop.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString secretsBusName = QStringLiteral("org.freedesktop.secrets");

QProcessEnvironment homeIn(const QString& folder)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("data"));
    dir.mkpath(QStringLiteral("run"));
    // The XDG rules ask for a runtime folder that only its owner can enter, so the group and
    // others get no access.
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    return env;
}

} // namespace

// The temporary folder is the first member declared, so it exists before its path is read here and
// is removed only after both processes are gone.
PrivateKeyring::PrivateKeyring() : m_ownHome(std::make_unique<QTemporaryDir>())
{
    m_session = homeIn(m_ownHome->path());
}

PrivateKeyring::PrivateKeyring(const QProcessEnvironment& session) : m_session(session) {}

PrivateKeyring::~PrivateKeyring()
{
    // The keyring goes first, as it is a client of the bus. Each process gets up to five seconds
    // to end by itself before it is killed.
    for (QProcess* p : {&m_keyring, &m_bus}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
        }
    }
}

// `why` is written without a check, so it must not be null.
bool PrivateKeyring::start(QString* why)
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

    // No display for anything this bus starts: the keyring's unlock prompt (a
    // window, when it can open one) fails at once instead of waiting for a person.
    QProcessEnvironment headless = m_session;
    headless.remove(QStringLiteral("DISPLAY"));
    headless.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The surrounding session's bus address goes too, so that programs started by this bus do not
    // inherit it.
    headless.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_bus.setProcessEnvironment(headless);
    m_bus.start(busProgram,
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // Waits for a whole line, not just for some output, so the address is never read half written.
    if (!m_bus.waitForStarted() || !processEventsUntil([&] { return m_bus.canReadLine(); })) {
        *why = QStringLiteral("no D-Bus session bus could be started: ") + m_bus.errorString();
        return false;
    }
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());

    QProcessEnvironment env = headless;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // `environment()` hands out this same environment, so it holds the bus address only from here
    // on.
    m_keyring.setProcessEnvironment(env);
    m_keyring.start(keyringProgram, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                     QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted()) {
        *why = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
        return false;
    }
    m_keyring.write("integration-test-password");
    // The daemon reads the password up to the end of its input, so the channel has to be closed
    // for the unlock to go ahead.
    m_keyring.closeWriteChannel();

    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("pendro-keyring-test"));
    // A started process does not yet mean a usable service, hence the wait for its bus name.
    // isConnected is tested first because `interface()` is null on a connection that failed.
    const bool up = processEventsUntil(
        [&] { return bus.isConnected() && bus.interface()->isServiceRegistered(secretsBusName).value(); });
    // Qt keeps connections by name, so this one is dropped on success and failure alike.
    QDBusConnection::disconnectFromBus(QStringLiteral("pendro-keyring-test"));
    if (!up) {
        *why = QStringLiteral("gnome-keyring-daemon never offered the Secret Service: ") + keyringLog();
        return false;
    }
    return true;
}

// Needs a successful start, which sets the address. Repeated calls return the one connection Qt
// holds under this name.
QDBusConnection PrivateKeyring::bus() const
{
    return QDBusConnection::connectToBus(m_address, QStringLiteral("pendro-keyring"));
}

// Reading empties the buffer, so a second call returns only what was said since the first.
QString PrivateKeyring::keyringLog()
{
    return QString::fromLocal8Bit(m_keyring.readAllStandardError());
}
