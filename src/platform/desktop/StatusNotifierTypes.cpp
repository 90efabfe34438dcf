/*
 * Translates the tray's structures to and from their D-Bus form. Each pair of operators writes and
 * reads the same fields in the same order, and that order is the wire format, so the two must
 * change together. Qt uses them only for registered types, so registerStatusNotifierTypes() has to
 * run before such a value is sent or received.
 */
#include "StatusNotifierTypes.h"

#include <QDBusMetaType>

// On the bus this is (iiay): width, height and the raw pixel bytes.
QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& pixmap)
{
    arg.beginStructure();
    arg << pixmap.width << pixmap.height << pixmap.pixels;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& pixmap)
{
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.pixels;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip)
{
    arg.beginStructure();
    arg << tip.iconName << tip.pixmaps << tip.title << tip.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip)
{
    arg.beginStructure();
    arg >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    arg.endStructure();
    return arg;
}

// Goes out as (ia{sv}av). A D-Bus signature can't contain itself, so each child is wrapped in a
// variant, and marshalling that variant calls this operator again for the next level.
QDBusArgument& operator<<(QDBusArgument& arg, const MenuLayout& layout)
{
    arg.beginStructure();
    arg << layout.id << layout.properties;
    // The element type is given up front, so an entry without children still writes a valid empty
    // array.
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout& child : layout.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuLayout& layout)
{
    arg.beginStructure();
    arg >> layout.id >> layout.properties;
    arg.beginArray();
    // Clearing first makes the result match the message even when the caller passes a layout that
    // was already filled.
    layout.children.clear();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        MenuLayout read;
        // Qt leaves a structure inside a variant undecoded, as a QDBusArgument, so it is read here
        // by the same operator, one level deeper.
        qvariant_cast<QDBusArgument>(child.variant()) >> read;
        layout.children.append(read);
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const MenuItemProperties& item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuItemProperties& item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

// The event's data stays a variant, as its type depends on the event.
QDBusArgument& operator<<(QDBusArgument& arg, const MenuEvent& event)
{
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuEvent& event)
{
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

void registerStatusNotifierTypes()
{
    // A static initializer runs once, so each new tray may call this without registering the types
    // again.
    static const bool registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        qDBusRegisterMetaType<MenuShortcut>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    Q_UNUSED(registered);
}
