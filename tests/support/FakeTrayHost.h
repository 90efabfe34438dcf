#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariant>

// The desktop's tray as a panel runs it: a StatusNotifierWatcher on a test's own
// bus that takes items' registrations and drops an item whose name goes, and the
// host's side of reading an item's properties and menu and clicking in it. Calls
// wait with the event loop running, so an item in the same process answers.
class FakeTrayHost : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    // Takes the watcher's name on `bus` (a connection of the host's own).
    explicit FakeTrayHost(const QString& busAddress);
    ~FakeTrayHost() override;

    bool isRunning() const { return m_running; }
    QStringList registeredItems() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Runs the event loop until exactly `count` items are registered (false after 10 s).
    bool waitForItems(int count);

    // The first registered item's property, as the host reads it.
    QVariant property(const QString& name);
    struct ToolTip
    {
        QString iconName;
        QString title;
        QString text;
    };
    ToolTip toolTip();
    int iconPixmapCount();

    struct MenuEntry
    {
        int id = 0;
        QString label; // as shown: "__" read back as "_"
        bool enabled = true;
        bool separator = false;
        QStringList shortcut;
        QList<MenuEntry> children;
    };
    // The menu as a host shows it: AboutToShow, then the whole layout.
    QList<MenuEntry> menu();
    // The entry with this label, at any depth (a default entry when none).
    static MenuEntry find(const QList<MenuEntry>& menu, const QString& label);
    void click(int id);

    // Signals of the item seen so far, by member name ("NewTitle", "XAyatanaNewLabel", ...).
    int signalCount(const QString& member) const { return m_signals.count(member); }
    QString lastLabelSignal() const { return m_lastLabel; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& item);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private Q_SLOTS:
    void itemSignal(const QDBusMessage& message);
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& args);
    QString itemService() const;

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_running = false;
    QStringList m_items; // "service/path"
    QStringList m_signals;
    QString m_lastLabel;
};
