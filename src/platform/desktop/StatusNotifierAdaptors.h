/*
 * Declares the two D-Bus faces of the tray item: the item itself and its menu. Neither adaptor
 * keeps state; each answers from the StatusNotifierTray it refers to, and the tray emits the
 * signals through them after it has stored a change, so a host that reads back gets the new
 * values. Property, slot and signal names are the names on the bus, so renaming one changes the
 * protocol.
 */
#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

class StatusNotifierTray;

// org.kde.StatusNotifierItem for the tray item's object: everything is read from
// the tray, which also emits the change signals.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ label)
public:
    // The adaptor becomes a child of the node, which is how Qt finds it when the node is exported
    // with its adaptors.
    StatusNotifierItemAdaptor(QObject* node, StatusNotifierTray& tray);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    // Zero tells the host that no window is tied to the item.
    int windowId() const { return 0; }
    // Serves the text properties that the item leaves blank, from the icon theme path to the
    // attention movie.
    QString emptyText() const { return {}; }
    QDBusObjectPath menu() const;
    bool itemIsMenu() const { return true; } // a click opens the menu
    QString iconName() const;
    SniPixmaps iconPixmap() const;
    SniPixmaps noPixmaps() const { return {}; }
    SniToolTip toolTip() const;
    // Read for both the label and its guide, so the guide is as wide as the current text.
    QString label() const;

public Q_SLOTS:
    void ContextMenu(int x, int y);
    // Comes back as the tray's activated() signal, after the call has returned.
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierTray& m_tray;
};

// com.canonical.dbusmenu for the item's menu.
class DBusMenuAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    DBusMenuAdaptor(QObject* node, StatusNotifierTray& tray);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // Two values go out on the bus: first the returned revision, then the layout, since Qt D-Bus
    // sends non-const reference parameters as further results.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, MenuLayout& layout);
    MenuItemPropertiesList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    // Returns the ids that the menu doesn't know; the other events are still handled.
    QList<int> EventGroup(const MenuEventList& events);
    // True tells the host that the menu changed while being prepared and has to be fetched again.
    bool AboutToShow(int id);
    // The returned list names the entries to fetch again, and idErrors the ids that weren't found.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    // A parent of 0 stands for the root, which means the whole menu.
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    StatusNotifierTray& m_tray;
};
