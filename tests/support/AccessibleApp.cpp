/*
 * Reads another process's accessible objects over D-Bus and prints them as text. busAddress() asks
 * a session bus where the accessibility bus is, find() connects there and keeps the service name
 * owned by the wanted process, and snapshot() walks the tree from that service's root. The
 * connection is shared by name: find() registers it, snapshot() looks it up and the destructor
 * drops it. Replies are waited for in place, so the calling thread blocks until they arrive or
 * time out.
 */
#include "support/AccessibleApp.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QUuid>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// The AT-SPI states read here (AtspiStateType).
constexpr int checkedBit = 4;
constexpr int focusedBit = 12;
constexpr int showingBit = 25;
constexpr int nodeLimit = 5000; // a tree larger than any window of the app: something loops

QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// An error reply, or one without arguments, gives an empty list, so an object that did not answer
// is treated as having no children. Each entry carries its own service, because a child may be
// served by another connection than its parent.
QList<std::pair<QString, QString>> childrenOf(const QDBusMessage& reply)
{
    QList<std::pair<QString, QString>> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString service;
        QDBusObjectPath path;
        array.beginStructure();
        array >> service >> path;
        array.endStructure();
        out.append({service, path.path()});
    }
    array.endArray();
    return out;
}

// Joins the reply's 32-bit words into one number, low word first: {4096, 0} sets bit 12, which
// focused() tests, and {0, 1} sets bit 32. A failed reply gives 0, so such an object counts as not
// showing.
quint64 statesOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    QList<uint> words;
    const QVariant value = reply.arguments().first();
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument array = value.value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            uint word = 0;
            array >> word;
            words.append(word);
        }
        array.endArray();
    } else {
        words = value.value<QList<uint>>();
    }
    // Widened before the shift, since a 32-bit value cannot be shifted by 32; an absent word
    // counts as zero.
    return (words.size() > 0 ? quint64(words[0]) : 0) | (words.size() > 1 ? quint64(words[1]) << 32 : 0);
}

} // namespace

bool AccessibleApp::Node::showing() const
{
    return states & (quint64(1) << showingBit);
}

bool AccessibleApp::Node::focused() const
{
    return states & (quint64(1) << focusedBit);
}

bool AccessibleApp::Node::checked() const
{
    return states & (quint64(1) << checkedBit);
}

std::optional<QString> AccessibleApp::busAddress(const QString& sessionAddress, QString* why)
{
    const QString name = QStringLiteral("pendro-road-session-") + QUuid::createUuid().toString(QUuid::Id128);
    std::optional<QString> address;
    {
        // The handle lives in this inner block so that it is gone before disconnectFromBus(),
        // which cannot close a connection while a handle still refers to it.
        QDBusConnection session = QDBusConnection::connectToBus(sessionAddress, name);
        const QDBusMessage reply = session.call(call(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                     QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                                                QDBus::Block, 60'000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            address = reply.arguments().first().toString();
        else
            *why = QStringLiteral("the session has no accessibility bus (at-spi2-core): ") + reply.errorMessage();
    }
    QDBusConnection::disconnectFromBus(name);
    return address;
}

AccessibleApp::~AccessibleApp()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool AccessibleApp::find(const QString& address, qint64 pid)
{
    // Made once and kept, so repeated calls use one connection name and the destructor releases
    // that same one.
    if (m_connectionName.isEmpty())
        m_connectionName = QStringLiteral("pendro-road-a11y-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected())
        return false;
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        // Names starting with a colon are the unique ones the bus gives its connections;
        // well-known names would only lead to the same connections again.
        if (!name.startsWith(u':') || bus.interface()->servicePid(name).value() != uint(pid))
            continue;
        // the app's connection, once its root answers
        const QDBusMessage reply =
            bus.call(call(name, rootPath, accessibleInterface, QStringLiteral("GetChildren")), QDBus::Block, 10'000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            m_service = name;
            return true;
        }
    }
    return false;
}

QList<AccessibleApp::Node> AccessibleApp::snapshot() const
{
    QList<Node> nodes;
    if (m_service.isEmpty())
        return nodes;
    QDBusConnection bus(m_connectionName);
    // One level at a time, every question of a level sent at once: a deep tree
    // costs as many round trips as it has levels.
    struct Pending
    {
        QString service;
        QString path;
        int depth;
        qsizetype parent;
    };
    m_lastError.clear();
    QList<Pending> level{{m_service, rootPath, 0, -1}};
    QList<qsizetype> parents;
    // The limit is tested between levels, so a level already begun is read to its end and the list
    // may grow past it.
    while (!level.isEmpty() && nodes.size() < nodeLimit) {
        struct Asked
        {
            QDBusPendingCall children, name, role, states;
        };
        QList<Asked> asked;
        for (const Pending& p : std::as_const(level)) {
            asked.append(
                {bus.asyncCall(call(p.service, p.path, accessibleInterface, QStringLiteral("GetChildren")), 10'000),
                 bus.asyncCall(call(p.service, p.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {accessibleInterface, QStringLiteral("Name")}),
                               10'000),
                 bus.asyncCall(call(p.service, p.path, accessibleInterface, QStringLiteral("GetRole")), 10'000),
                 bus.asyncCall(call(p.service, p.path, accessibleInterface, QStringLiteral("GetState")), 10'000)});
        }
        QList<Pending> next;
        for (qsizetype i = 0; i < asked.size(); ++i) {
            Asked& a = asked[i];
            for (QDBusPendingCall* c : {&a.children, &a.name, &a.role, &a.states})
                c->waitForFinished();
            Node node;
            node.depth = level[i].depth;
            // Only a failed GetChildren is recorded, a later one replacing an earlier; a failed
            // name, role or state question leaves that field at its default.
            if (a.children.isError())
                m_lastError = a.children.error().name() + QStringLiteral(": ") + a.children.error().message();
            const QDBusMessage name = a.name.reply();
            if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
                node.name = name.arguments().first().value<QDBusVariant>().variant().toString();
            const QDBusMessage role = a.role.reply();
            if (role.type() == QDBusMessage::ReplyMessage && !role.arguments().isEmpty())
                node.role = role.arguments().first().toUInt();
            node.states = statesOf(a.states.reply());
            nodes.append(node);
            parents.append(level[i].parent);
            // The node was appended just above, so nodes.size() - 1 is its index, and a parent's
            // index is lower than its children's.
            for (const auto& [service, path] : childrenOf(a.children.reply()))
                next.append({service, path, node.depth + 1, nodes.size() - 1});
        }
        level = next;
    }
    // in reading order: each object followed by what it holds
    QList<QList<qsizetype>> children(nodes.size());
    // Starts at 1 because the root, at index 0, has the parent -1.
    for (qsizetype i = 1; i < nodes.size(); ++i)
        children[parents[i]].append(i);
    QList<Node> ordered;
    // Children are pushed last to first so that the first is popped next. With 1 and 2 under root
    // 0, and 3 under 1, the level order 0, 1, 2, 3 becomes 0, 1, 3, 2.
    QList<qsizetype> stack{0};
    while (!stack.isEmpty() && !nodes.isEmpty()) {
        const qsizetype at = stack.takeLast();
        ordered.append(nodes[at]);
        for (auto it = children[at].crbegin(); it != children[at].crend(); ++it)
            stack.append(*it);
    }
    return ordered;
}

// A hidden object is left out but what it holds is still judged by itself, so the indent can jump
// by more than one step. A focused, unchecked node "Save" at depth 1 with role 7 becomes two
// spaces and then "Save" [role 7] focused.
QString describe(const QList<AccessibleApp::Node>& nodes)
{
    QString out;
    for (const AccessibleApp::Node& n : nodes) {
        if (!n.showing())
            continue;
        out += QString(n.depth * 2, u' ') + QLatin1Char('"') + n.name + QStringLiteral("\" [role %1]").arg(n.role)
               + (n.focused() ? QStringLiteral(" focused") : QString())
               + (n.checked() ? QStringLiteral(" checked") : QString()) + QLatin1Char('\n');
    }
    return out;
}
