#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Brings a running copy forward instead of starting a second one. The running copy
// listens on a local socket in the user's runtime folder (a private 0700 folder,
// one socket per data folder, like the instance lock) and accepts exactly one
// message, "show"; anything else is refused and the connection closed.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr QByteArrayView showMessage = "show";

    // `dataFolder`: the folder the instance lock guards.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks a running copy to show itself; true when one answered. A copy that holds
    // the instance lock but is not listening yet (still starting) is waited for;
    // when none holds it, this process takes it (for its `InstanceLock::tryLock`).
    bool askRunningCopyToShow(int timeoutMs = 2000) const;
    // Starts listening; call only while holding the instance lock, so a socket
    // left by a copy that died can be replaced. False (logged) when it cannot.
    bool listen();

    QString socketPath() const { return m_socketPath; }

    // The socket path for a data folder; empty when no private folder can be made.
    static QString socketPathFor(const QString& dataFolder);

Q_SIGNALS:
    void showRequested();

private:
    void onConnection();
    bool askOnce(int timeoutMs) const;

    QString m_dataFolder;
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
