#pragma once

#include "StatusNotifierTypes.h"
#include "TrayItem.h"

#include <QDBusConnection>
#include <QHash>
#include <QPointer>

class DBusMenuAdaptor;
class QDBusServiceWatcher;
class StatusNotifierItemAdaptor;

// The tray item as the freedesktop StatusNotifierItem protocol shows it (KDE
// Plasma, GNOME's AppIndicator extension and most other panels), with its menu
// over com.canonical.dbusmenu. Shown, it owns a name of its own on the bus and
// registers with the host's StatusNotifierWatcher; hidden, it gives the name up,
// which the host takes as the item's removal. A host that comes later (a
// restarted panel) is registered with at once. Without any host the item waits
// quietly: the log says so once.
class StatusNotifierTray final : public TrayItem
{
    Q_OBJECT
public:
    explicit StatusNotifierTray(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierTray() override;

    bool isShown() const override { return m_shown; }
    void show() override;
    void hide() override;
    void setLook(const TrayLook& look) override;
    void setMenu(const QList<TrayMenuItem>& menu) override;

    // The bus name the item holds while shown.
    QString serviceName() const { return m_serviceName; }

private:
    friend class StatusNotifierItemAdaptor;
    friend class DBusMenuAdaptor;

    struct Entry
    {
        int parent = -1;
        TrayMenuItem item; // without its children
        QList<int> children;
    };

    void askWhetherAHostRuns();
    void registerWithHost();
    void rebuildEntries();
    void addEntries(int parentId, const QString& parentKey, const QList<TrayMenuItem>& items);
    MenuLayout layoutOf(int id, int depth, const QStringList& names) const;
    QVariantMap propertiesOf(int id, const QStringList& names) const;
    bool aboutToShow();
    void clicked(int id);

    QDBusConnection m_bus;
    QObject* m_itemNode;
    QObject* m_menuNode;
    StatusNotifierItemAdaptor* m_itemAdaptor;
    DBusMenuAdaptor* m_menuAdaptor;
    QDBusServiceWatcher* m_hostWatcher;
    bool m_shown = false;
    bool m_toldNoHost = false;
    QString m_serviceName;

    TrayLook m_look;
    SniPixmaps m_pixmaps;
    QList<TrayMenuItem> m_menu;
    QHash<int, Entry> m_entries;
    QHash<QString, int> m_idByKey; // ids stay the same for the same entry across rebuilds
    int m_nextId = 1;
    uint m_revision = 1;
};
