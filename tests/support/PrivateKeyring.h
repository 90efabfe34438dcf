#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A session bus and a gnome-keyring daemon of the test's own, with a fresh login
// keyring unlocked by a password on the daemon's standard input. Both stop when
// the object goes. Being private, they never touch the user's real keyring, and
// nothing else on a shared test bus (an app started by another test activating a
// keyring of its own) can get in the way.
class PrivateKeyring
{
public:
    // Home and XDG folders in a temporary folder of its own.
    PrivateKeyring();
    // The session's home and XDG folders (HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, ...)
    // taken from `session`, which should also be what the session's programs run with;
    // the folders must exist. Whatever the bus starts on demand runs with them too.
    explicit PrivateKeyring(const QProcessEnvironment& session);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // False, with the reason, when either could not be started. A reason that begins
    // with "no D-Bus session bus" means this machine cannot make one at all.
    bool start(QString* why);

    // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }
    QDBusConnection bus() const;
    // The session's environment with the bus in it (no display).
    QProcessEnvironment environment() const { return m_keyring.processEnvironment(); }
    // What the keyring daemon has said, for a failure's message.
    QString keyringLog();

private:
    std::unique_ptr<QTemporaryDir> m_ownHome;
    QProcessEnvironment m_session;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};
