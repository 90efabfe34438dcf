/*
 * Puts the tray item and its menu on the session bus and keeps both in step with what the app
 * sets. show() exports the two objects, takes a bus name and registers it with the watcher
 * service; the service watcher repeats the registration whenever that service returns. setLook()
 * and setMenu() store the new state first and then signal it, and hosts read it back through the
 * adaptors at the end. The menu tree is kept flat, as entries by id, with 0 for the root. Clicks
 * and activations leave through the event loop, once the D-Bus call is answered.
 */
#include "StatusNotifierTray.h"

#include "StatusNotifierAdaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QTimer>
#include <QtEndian>

namespace {

Q_LOGGING_CATEGORY(lcTray, "pendro.tray")

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
// Hosts learn this path from the item's Menu property, while the item's own path is the one the
// protocol expects.
const QString menuPath = QStringLiteral("/MenuBar");

// The protocol wants ARGB pixels in network byte order, so 0x80FF0000 goes out as the bytes 80 FF
// 00 00 on any machine. A 24 by 24 icon takes 24 * 24 * 4 = 2304 bytes.
SniPixmap pixmapOf(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap{argb.width(), argb.height(), {}};
    pixmap.pixels.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

// dbusmenu labels take "_" as the mark of an access key; a title's own stays text.
QString menuLabel(const QString& text)
{
    QString label = text;
    // "my_file" becomes "my__file", which the host shows with a single underscore.
    return label.replace(u'_', QStringLiteral("__"));
}

} // namespace

StatusNotifierTray::StatusNotifierTray(QDBusConnection bus, QObject* parent)
    : TrayItem(parent), m_bus(std::move(bus)), m_itemNode(new QObject(this)), m_menuNode(new QObject(this)),
      m_itemAdaptor(new StatusNotifierItemAdaptor(m_itemNode, *this)),
      m_menuAdaptor(new DBusMenuAdaptor(m_menuNode, *this)),
      m_hostWatcher(new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Qt D-Bus can't marshal the custom types before they are registered, so this comes ahead of
    // any export.
    registerStatusNotifierTypes();
    // Sets up the root entry, so a host that asks before the first setMenu() finds an empty menu
    // and not an unknown id.
    rebuildEntries();
    // A panel that starts (or restarts) after the app gets the item at once.
    connect(m_hostWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        setHostPresent(true);
        if (m_shown)
            registerWithHost();
    });
    // m_shown stays as it is, which is what lets the item register again when the service comes
    // back.
    connect(m_hostWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setHostPresent(false); });
    askWhetherAHostRuns();
}

StatusNotifierTray::~StatusNotifierTray()
{
    // Gives up the name and the objects while the members that the adaptors read still exist.
    hide();
}

void StatusNotifierTray::show()
{
    if (m_shown || !m_bus.isConnected())
        return;
    static int serial = 0;
    // The serial grows with each attempt, so process 4321 takes the names ending in -4321-1, then
    // -4321-2, and a host never confuses a new showing with the last one.
    m_serviceName =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    // The objects are exported before the name is taken, so whoever sees the name appear can
    // already read them. If a step fails, the item stays hidden and show() may be tried again.
    if (!m_bus.registerObject(itemPath, m_itemNode, QDBusConnection::ExportAdaptors)
        || !m_bus.registerObject(menuPath, m_menuNode, QDBusConnection::ExportAdaptors)
        || !m_bus.registerService(m_serviceName)) {
        qCWarning(lcTray) << "the tray item could not be put on the session bus:" << m_bus.lastError().message();
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterObject(menuPath);
        m_serviceName.clear();
        return;
    }
    m_shown = true;
    registerWithHost();
}

void StatusNotifierTray::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    // The host drops the item when its name goes.
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(itemPath);
    m_bus.unregisterObject(menuPath);
    m_serviceName.clear();
}

// Asked without waiting: the bus answers in order with the watcher's own changes.
void StatusNotifierTray::askWhetherAHostRuns()
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        setHostPresent(false);
        return;
    }
    auto* pending =
        new QDBusPendingCallWatcher(m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), watcherService), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<bool> owned = *finished;
        // A failed question says nothing about the host, so the known state is kept.
        if (!owned.isError())
            setHostPresent(owned.value());
    });
}

void StatusNotifierTray::registerWithHost()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                       watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    // Only the bus name is sent; the host then looks for the item at the standard path.
    call << m_serviceName;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // The flag is not reset, so repeated failures over the tray's life leave a single line in
        // the log.
        if (!finished->isError() || m_toldNoHost)
            return;
        m_toldNoHost = true;
        qCInfo(lcTray,
               "no tray host on the session bus (%s): the tray item shows once one starts; "
               "launching Pendro again brings its window",
               qPrintable(finished->error().message()));
    });
}

void StatusNotifierTray::setLook(const TrayLook& look)
{
    // The new look is stored before any signal goes out, because hosts answer a signal by reading
    // the property again.
    const TrayLook before = std::exchange(m_look, look);
    // Converting pixels costs a pass over each image, so it is done only when the images differ.
    if (before.icons != look.icons) {
        m_pixmaps.clear();
        for (const QImage& icon : look.icons)
            m_pixmaps.append(pixmapOf(icon));
    }
    // A hidden item keeps the change silently; a host reads the current values once the item is
    // registered.
    if (!m_shown)
        return;
    if (before.title != look.title)
        Q_EMIT m_itemAdaptor->NewTitle();
    if (before.iconName != look.iconName || before.icons != look.icons)
        Q_EMIT m_itemAdaptor->NewIcon();
    // The tooltip carries the icon name too, so a new icon name changes it even when its texts are
    // the same.
    if (before.toolTipTitle != look.toolTipTitle || before.toolTipText != look.toolTipText
        || before.iconName != look.iconName)
        Q_EMIT m_itemAdaptor->NewToolTip();
    if (before.label != look.label)
        Q_EMIT m_itemAdaptor->XAyatanaNewLabel(look.label, look.label);
}

void StatusNotifierTray::setMenu(const QList<TrayMenuItem>& menu)
{
    // An equal menu leaves the revision alone, which also lets aboutToShow() report that nothing
    // changed.
    if (menu == m_menu)
        return;
    m_menu = menu;
    rebuildEntries();
    // Raised after the entries are rebuilt and before the signal, so a host that fetches the
    // layout gets the new tree with its matching number. It counts on while the item is hidden.
    ++m_revision;
    if (m_shown)
        Q_EMIT m_menuAdaptor->LayoutUpdated(m_revision, 0);
}

void StatusNotifierTray::rebuildEntries()
{
    // Only the entries are dropped; m_idByKey and m_nextId stay, so entries can get their former
    // ids back.
    m_entries.clear();
    m_entries.insert(0, Entry{});
    addEntries(0, QString(), m_menu);
}

void StatusNotifierTray::addEntries(int parentId, const QString& parentKey, const QList<TrayMenuItem>& items)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        // An item with the action "open" has the key "action:open" and keeps its id when it moves
        // or is renamed. One without an action is known by its parent's key, position, kind and
        // text, so changing any of these gives it a new id.
        const TrayMenuItem& item = items.at(i);
        // An entry keeps its id while it means the same: by its action, else by its place.
        const QString key = item.action.isEmpty() ? parentKey + u'/' + QString::number(i) + u':'
                                                        + QString::number(int(item.kind)) + item.text
                                                  : QStringLiteral("action:") + item.action;
        // An unknown key yields 0, which can't be mistaken for an entry because ids start at 1 and
        // 0 is the root.
        int id = m_idByKey.value(key);
        // The second test catches a key that occurs twice in one menu: the later entry gets an id
        // of its own and doesn't overwrite the first.
        if (id == 0 || m_entries.contains(id)) {
            id = m_nextId++;
            m_idByKey.insert(key, id);
        }
        Entry entry;
        entry.parent = parentId;
        entry.item = item;
        // The tree is held in the id lists, so a second copy of the children would only be
        // ballast.
        entry.item.children.clear();
        // The entry goes in before its children are added, because they append their ids to it.
        m_entries.insert(id, entry);
        m_entries[parentId].children.append(id);
        addEntries(id, key, item.children);
    }
}

QVariantMap StatusNotifierTray::propertiesOf(int id, const QStringList& names) const
{
    QVariantMap properties;
    const auto found = m_entries.constFind(id);
    // An unknown id gives an empty map. The root has just its submenu mark, whatever names were
    // asked for.
    if (found == m_entries.cend() || id == 0) {
        if (id == 0)
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return properties;
    }
    const TrayMenuItem& item = found->item;
    if (item.kind == TrayMenuItem::Kind::Separator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), menuLabel(item.text));
        properties.insert(QStringLiteral("enabled"), item.enabled);
        if (item.kind == TrayMenuItem::Kind::Submenu)
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        if (!item.shortcut.isEmpty())
            properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(MenuShortcut{item.shortcut}));
    }
    // No names means all properties; otherwise names that the entry doesn't have are left out
    // without an error.
    if (names.isEmpty())
        return properties;
    QVariantMap asked;
    for (const QString& name : names) {
        if (properties.contains(name))
            asked.insert(name, properties.value(name));
    }
    return asked;
}

MenuLayout StatusNotifierTray::layoutOf(int id, int depth, const QStringList& names) const
{
    MenuLayout layout;
    layout.id = id;
    layout.properties = propertiesOf(id, names);
    // Depth 0 gives the entry alone, 1 adds its direct children, and a negative depth stays at -1
    // all the way down, so the whole subtree is returned.
    if (depth == 0)
        return layout;
    for (int child : m_entries.value(id).children)
        layout.children.append(layoutOf(child, depth < 0 ? -1 : depth - 1, names));
    return layout;
}

bool StatusNotifierTray::aboutToShow()
{
    // Slots connected directly to the signal may call setMenu() before it returns. If that takes
    // the revision from 4 to 5, the answer is true and the host fetches the menu again.
    const uint before = m_revision;
    Q_EMIT menuAboutToShow();
    return m_revision != before;
}

void StatusNotifierTray::clicked(int id)
{
    // Clicks on the root, on disabled entries, on those without an action and on ids from an older
    // menu are ignored. The action is copied into the timer's function because the entry may be
    // gone by then.
    const auto found = m_entries.constFind(id);
    if (found == m_entries.cend() || id == 0 || !found->item.enabled || found->item.action.isEmpty())
        return;
    // After the reply: what the action does may rebuild this very menu.
    QTimer::singleShot(0, this, [this, action = found->item.action] { Q_EMIT triggered(action); });
}

// ---- org.kde.StatusNotifierItem ----

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject* node, StatusNotifierTray& tray)
    : QDBusAbstractAdaptor(node), m_tray(tray)
{
}

QString StatusNotifierItemAdaptor::id() const
{
    return QCoreApplication::applicationName();
}

QString StatusNotifierItemAdaptor::title() const
{
    return m_tray.m_look.title;
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return QDBusObjectPath(menuPath);
}

QString StatusNotifierItemAdaptor::iconName() const
{
    return m_tray.m_look.iconName;
}

SniPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_tray.m_pixmaps;
}

SniToolTip StatusNotifierItemAdaptor::toolTip() const
{
    // Hosts may read the tooltip's text as markup: a task's title stays text.
    return {m_tray.m_look.iconName, {}, m_tray.m_look.toolTipTitle, m_tray.m_look.toolTipText.toHtmlEscaped()};
}

QString StatusNotifierItemAdaptor::label() const
{
    return m_tray.m_look.label;
}

// Left empty, since the host draws the menu itself from the exported menu object.
void StatusNotifierItemAdaptor::ContextMenu(int, int) {}

void StatusNotifierItemAdaptor::Activate(int, int)
{
    // Waits for the event loop so the host has its reply before the app reacts; with the tray as
    // context, nothing fires once it is destroyed.
    QTimer::singleShot(0, &m_tray, [tray = &m_tray] { Q_EMIT tray->activated(); });
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int) {}

void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

// ---- com.canonical.dbusmenu ----

DBusMenuAdaptor::DBusMenuAdaptor(QObject* node, StatusNotifierTray& tray) : QDBusAbstractAdaptor(node), m_tray(tray) {}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, MenuLayout& layout)
{
    layout = m_tray.layoutOf(parentId, recursionDepth, propertyNames);
    // Nothing can change the menu between the two reads, so the number belongs to the layout just
    // built.
    return m_tray.m_revision;
}

MenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    MenuItemPropertiesList list;
    for (int id : ids) {
        // Unknown ids are skipped, so the answer can be shorter than the question.
        if (m_tray.m_entries.contains(id))
            list.append({id, m_tray.propertiesOf(id, propertyNames)});
    }
    return list;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name)
{
    return QDBusVariant(m_tray.propertiesOf(id, {name}).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    // Other event kinds, such as hovering or opening, need no action here.
    if (eventId == u"clicked")
        m_tray.clicked(id);
}

QList<int> DBusMenuAdaptor::EventGroup(const MenuEventList& events)
{
    QList<int> unknown;
    for (const MenuEvent& event : events) {
        // Clicks are only queued by clicked(), so no action can rebuild the entries while this
        // loop is still checking ids.
        if (!m_tray.m_entries.contains(event.id))
            unknown.append(event.id);
        else if (event.eventId == u"clicked")
            m_tray.clicked(event.id);
    }
    return unknown;
}

bool DBusMenuAdaptor::AboutToShow(int)
{
    // The id doesn't matter, because the app refreshes its menu as a whole.
    return m_tray.aboutToShow();
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    for (int id : ids) {
        if (!m_tray.m_entries.contains(id))
            idErrors.append(id);
    }
    // The app is asked once for the whole group, even if some ids are unknown, and a change is
    // reported as the root, 0.
    return m_tray.aboutToShow() ? QList<int>{0} : QList<int>{};
}
