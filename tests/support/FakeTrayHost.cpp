/*
 * Plays a desktop panel towards tray items over D-Bus: the watcher they register with and the host
 * that reads and clicks them. The constructor subscribes to the bus signals, exports the object
 * and takes the watcher's name; registrations then fill m_items, and the loss of a name removes
 * its items. The reading methods and click() go through call(), which addresses the first
 * registered item, so a test needs waitForItems() to succeed before it uses them.
 */
#include "FakeTrayHost.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// Reads one menu node, a structure of id, property map and child array, and calls itself for each
// child, which comes wrapped in a variant. A QDBusArgument is read as a stream, so the fields must
// be taken in exactly this order.
FakeTrayHost::MenuEntry readEntry(const QDBusArgument& arg)
{
    FakeTrayHost::MenuEntry entry;
    QVariantMap properties;
    arg.beginStructure();
    arg >> entry.id >> properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        entry.children.append(readEntry(qvariant_cast<QDBusArgument>(child.variant())));
    }
    arg.endArray();
    arg.endStructure();
    // The menu protocol doubles an underscore that is meant literally, so "save__as" becomes
    // "save_as". A single underscore, which marks the access key, stays in the label.
    entry.label =
        properties.value(QStringLiteral("label")).toString().replace(QStringLiteral("__"), QStringLiteral("_"));
    // An item may leave out properties that have their default value, so a missing "enabled" means
    // true.
    entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    entry.separator = properties.value(QStringLiteral("type")).toString() == u"separator";
    if (properties.contains(QStringLiteral("shortcut"))) {
        const auto shortcuts = qvariant_cast<QDBusArgument>(properties.value(QStringLiteral("shortcut")));
        shortcuts.beginArray();
        // Only the first key combination is kept. The others are read and dropped so that the
        // array is used up before endArray().
        if (!shortcuts.atEnd())
            shortcuts >> entry.shortcut;
        while (!shortcuts.atEnd()) {
            QStringList more;
            shortcuts >> more;
        }
        shortcuts.endArray();
    }
    return entry;
}

} // namespace

// The object's address in the connection name gives two hosts alive at the same time a connection
// each.
FakeTrayHost::FakeTrayHost(const QString& busAddress)
    : m_connectionName(QStringLiteral("fake-tray-host-%1").arg(quintptr(this))),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    // Every name's end is heard from the start: a watch added as an item registers
    // could reach the bus after the item's name is already gone.
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(nameOwnerChanged(QString, QString, QString)));
    // The object is exported before the name is taken, so an item that sees the name appear can
    // call it at once. The chain stops at the first step that fails, which leaves isRunning()
    // false.
    m_running =
        m_bus.isConnected()
        && m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties)
        && m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    // An empty service and path match any sender, so these signals are recorded from whichever
    // item sends them.
    for (const char* member : {"NewTitle", "NewIcon", "NewToolTip", "XAyatanaNewLabel"})
        m_bus.connect(QString(), QString(), itemInterface, QString::fromLatin1(member), this,
                      SLOT(itemSignal(QDBusMessage)));
    m_bus.connect(QString(), QString(), menuInterface, QStringLiteral("LayoutUpdated"), this,
                  SLOT(itemSignal(QDBusMessage)));
}

FakeTrayHost::~FakeTrayHost()
{
    m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// An item registers with either a bus name or just an object path. A path is joined to the
// sender's unique name, so "/Foo" from ":1.5" is kept as ":1.5/Foo", while the name "org.example"
// becomes "org.example/StatusNotifierItem". QtDBus supplies `message` itself; it is not an
// argument of the D-Bus method.
void FakeTrayHost::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
{
    const bool isPath = service.startsWith(u'/');
    const QString owner = isPath ? message.service() : service;
    const QString item = owner + (isPath ? service : QStringLiteral("/StatusNotifierItem"));
    // A repeated registration neither adds a second entry nor signals again.
    if (m_items.contains(item))
        return;
    m_items.append(item);
    Q_EMIT StatusNotifierItemRegistered(item);
}

void FakeTrayHost::RegisterStatusNotifierHost(const QString&) {}

void FakeTrayHost::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    // A new owner means the name was taken or handed over, not lost.
    if (!newOwner.isEmpty())
        return;
    // Loops over a copy, because removeAll() changes m_items.
    for (const QString& item : QStringList(m_items)) {
        // The slash belongs to the prefix: without it, the end of ":1.5" would also drop the items
        // of ":1.50".
        if (item.startsWith(name + u'/')) {
            m_items.removeAll(item);
            Q_EMIT StatusNotifierItemUnregistered(item);
        }
    }
}

void FakeTrayHost::itemSignal(const QDBusMessage& message)
{
    m_signals.append(message.member());
    if (message.member() == u"XAyatanaNewLabel" && !message.arguments().isEmpty())
        m_lastLabel = message.arguments().constFirst().toString();
}

bool FakeTrayHost::waitForItems(int count)
{
    const QDeadlineTimer deadline(10000);
    while (m_items.size() != count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return m_items.size() == count;
}

QString FakeTrayHost::itemService() const
{
    // Takes what stands before the first slash, so ":1.5/Foo" gives ":1.5"; empty when nothing is
    // registered.
    return m_items.isEmpty() ? QString() : m_items.constFirst().section(u'/', 0, 0);
}

QDBusMessage FakeTrayHost::call(const QString& path, const QString& interface, const QString& method,
                                const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(itemService(), path, interface, method);
    message.setArguments(args);
    QDBusPendingCall pending = m_bus.asyncCall(message, 10000);
    // One second longer than the call's own timeout, so a silent item ends the loop with an error
    // reply and not with a call still pending.
    const QDeadlineTimer deadline(11000);
    while (!pending.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return pending.reply();
}

QVariant FakeTrayHost::property(const QString& name)
{
    const QDBusMessage reply =
        call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {itemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its value in a D-Bus variant, which is opened here so that callers see the plain
    // value.
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

FakeTrayHost::ToolTip FakeTrayHost::toolTip()
{
    ToolTip tip;
    const auto arg = qvariant_cast<QDBusArgument>(property(QStringLiteral("ToolTip")));
    arg.beginStructure();
    arg >> tip.iconName;
    arg.beginArray();
    // The pixmaps are not kept, but they stand between the icon name and the title and have to be
    // read to reach the texts.
    while (!arg.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        arg.beginStructure();
        arg >> width >> height >> pixels;
        arg.endStructure();
    }
    arg.endArray();
    arg >> tip.title >> tip.text;
    arg.endStructure();
    return tip;
}

int FakeTrayHost::iconPixmapCount()
{
    int count = 0;
    const auto arg = qvariant_cast<QDBusArgument>(property(QStringLiteral("IconPixmap")));
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        arg.beginStructure();
        arg >> width >> height >> pixels;
        arg.endStructure();
        // Counts a picture only if its data has four bytes for each pixel: 22 by 22 needs exactly
        // 1936 bytes. Widening to qsizetype first keeps the product from overflowing an int.
        if (width > 0 && pixels.size() == qsizetype(width) * height * 4)
            ++count;
    }
    arg.endArray();
    return count;
}

QList<FakeTrayHost::MenuEntry> FakeTrayHost::menu()
{
    const QString path = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    // Gives the item the chance to bring its menu up to date before the layout is read; the reply
    // is not used.
    call(path, menuInterface, QStringLiteral("AboutToShow"), {0});
    // Starts at the root (0), with no depth limit (-1) and no filter on properties (an empty
    // list).
    const QDBusMessage reply = call(path, menuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    // The first value is the layout's revision, the second the root node. The root is not an entry
    // itself, so only its children are returned.
    return readEntry(qvariant_cast<QDBusArgument>(reply.arguments().at(1))).children;
}

FakeTrayHost::MenuEntry FakeTrayHost::find(const QList<MenuEntry>& menu, const QString& label)
{
    for (const MenuEntry& entry : menu) {
        if (entry.label == label)
            return entry;
        // Searches an entry's submenu before its next sibling, so the first match in menu order
        // wins. Id 0 is the root's, which menu() leaves out, so here it can mean "not found".
        if (const MenuEntry inner = find(entry.children, label); inner.id != 0)
            return inner;
    }
    return {};
}

void FakeTrayHost::click(int id)
{
    const QString path = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    // The event's data must travel as a D-Bus variant, hence the inner QDBusVariant; a bare 0
    // would be sent as an integer and change the call's signature.
    call(path, menuInterface, QStringLiteral("Event"),
         {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
}
