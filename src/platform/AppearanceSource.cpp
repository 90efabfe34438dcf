/*
 * Turns two desktop portal settings into a colour scheme and an animations flag that report their
 * changes. The portal source subscribes to change signals and then asks for the current values
 * without blocking; replies and signals both end in one method, which unwraps the value and calls
 * the matching base class setter. Until a value arrives, or if none does, the defaults stay: an
 * unknown scheme and animations enabled.
 */
#include "platform/AppearanceSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppearance, "pendro.appearance", QtInfoMsg)

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
// A setting the portal gives: its namespace and its name there.
struct PortalSetting
{
    // Spelled this way because namespace is a C++ keyword.
    QString nameSpace;
    QString name;

    bool is(const QString& otherSpace, const QString& otherName) const
    {
        return otherSpace == nameSpace && otherName == name;
    }
};
const PortalSetting colorScheme{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")};
const PortalSetting animations{QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")};

// Read() answers with a variant inside a variant; peel every layer.
QVariant unwrap(QVariant value)
{
    // A reply reaches this with its outer variant already removed and a signal's value comes as
    // received, so the number of layers left varies; a bare value passes through unchanged.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

void AppearanceSource::setScheme(Scheme scheme)
{
    // A read's reply and a change signal can deliver the same value, and this check keeps the
    // second from notifying again. The field is set before the signal, so handlers already read
    // the new scheme.
    if (m_scheme == scheme)
        return;
    m_scheme = scheme;
    Q_EMIT schemeChanged();
}

void AppearanceSource::setAnimationsEnabled(bool enabled)
{
    if (m_animationsEnabled == enabled)
        return;
    m_animationsEnabled = enabled;
    Q_EMIT animationsEnabledChanged();
}

PortalAppearanceSource::PortalAppearanceSource(QObject* parent)
    : PortalAppearanceSource(QDBusConnection::sessionBus(), parent)
{
}

PortalAppearanceSource::PortalAppearanceSource(const QDBusConnection& connection, QObject* parent)
    : AppearanceSource(parent), m_bus(connection)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcAppearance) << "no session bus: the system appearance follows the palette";
        return;
    }
    // Any sender: a restarted portal has a new owner. The slot takes the message as
    // a whole, as a slot naming QDBusVariant cannot be found before that type is
    // registered.
    if (!m_bus.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QDBusMessage))))
        qCInfo(lcAppearance) << "cannot follow the desktop portal's changes:" << m_bus.lastError().message();
    // Reading comes after subscribing, so a change made while the replies are under way is still
    // reported.
    for (const PortalSetting& setting : {colorScheme, animations})
        read(setting.nameSpace, setting.name);
}

void PortalAppearanceSource::read(const QString& nameSpace, const QString& key)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Having this object as context and as the watcher's parent means the handler never runs once
    // the source is destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            // A failed read touches neither setting, and a later change signal can still supply
            // the value.
            qCInfo(lcAppearance) << "the desktop portal did not give" << key << ":" << reply.error().message();
            return;
        }
        apply(nameSpace, key, reply.argumentAt<0>().variant());
    });
}

void PortalAppearanceSource::onSettingChanged(const QDBusMessage& signal)
{
    const QList<QVariant> args = signal.arguments();
    // The expected arguments are namespace, key and value; a signal with any other count is
    // ignored.
    if (args.size() == 3)
        apply(args[0].toString(), args[1].toString(), args[2]);
}

void PortalAppearanceSource::apply(const QString& nameSpace, const QString& key, const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    // The signal also reports settings that are not used here, and those match neither branch. A
    // colour scheme value that is not a number converts to 0 and so becomes Unknown.
    if (colorScheme.is(nameSpace, key)) {
        // 1 prefers dark, 2 prefers light, 0 (no preference) leaves it to the palette.
        switch (value.toUInt()) {
        case 1: setScheme(Scheme::Dark); break;
        case 2: setScheme(Scheme::Light); break;
        default: setScheme(Scheme::Unknown); break;
        }
    } else if (animations.is(nameSpace, key) && value.canConvert<bool>()) {
        // Reached only if the value converts to bool, so an unexpected type leaves the flag as it
        // was instead of switching animations off.
        setAnimationsEnabled(value.toBool());
    }
}
