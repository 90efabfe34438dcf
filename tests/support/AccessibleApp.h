#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <optional>

// The app as a screen reader sees it: its accessible objects over AT-SPI, read
// from the accessibility bus of the test's session. What the test waits for (a
// page's heading, the focused control, a status line) is read here, the way a
// person reads the screen, without reaching into the process.
class AccessibleApp
{
public:
    // One accessible object: its name (a text's text, a control's accessible name),
    // its AT-SPI role and states.
    struct Node
    {
        QString name;
        quint32 role = 0;
        quint64 states = 0;
        int depth = 0;

        bool showing() const;
        bool focused() const;
        bool checked() const;
    };

    // The accessibility bus of the session bus at `sessionAddress`: asking for it
    // starts the bus (at-spi-bus-launcher) when the session has none yet.
    static std::optional<QString> busAddress(const QString& sessionAddress, QString* why);

    AccessibleApp() = default;
    ~AccessibleApp();
    AccessibleApp(const AccessibleApp&) = delete;
    AccessibleApp& operator=(const AccessibleApp&) = delete;

    // Joins the accessibility bus at `address` and looks there for the connection of
    // the process `pid`; false until that process has shown up.
    bool find(const QString& address, qint64 pid);
    bool found() const { return !m_service.isEmpty(); }

    // Every object of the app now in reading order (each followed by what it
    // holds); empty when the app does not answer.
    QList<Node> snapshot() const;

    // Why the last snapshot missed objects (an unanswered question), empty when it did not.
    QString lastError() const { return m_lastError; }

private:
    mutable QString m_lastError;
    QString m_connectionName;
    QString m_service;
};

// The snapshot as lines ("name [role] states"), for a failure's message.
QString describe(const QList<AccessibleApp::Node>& nodes);
