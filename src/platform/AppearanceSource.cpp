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
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Read() answers with a variant inside a variant; peel every layer.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

void AppearanceSource::setScheme(Scheme scheme)
{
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
    : AppearanceSource(parent)
    , m_bus(connection)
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
    read(appearanceNamespace, colorSchemeKey);
    read(interfaceNamespace, animationsKey);
}

void PortalAppearanceSource::read(const QString& nameSpace, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcAppearance) << "the desktop portal did not give" << key << ":" << reply.error().message();
            return;
        }
        apply(nameSpace, key, reply.argumentAt<0>().variant());
    });
}

void PortalAppearanceSource::onSettingChanged(const QDBusMessage& signal)
{
    const QList<QVariant> args = signal.arguments();
    if (args.size() == 3)
        apply(args[0].toString(), args[1].toString(), args[2]);
}

void PortalAppearanceSource::apply(const QString& nameSpace, const QString& key, const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        // 1 prefers dark, 2 prefers light, 0 (no preference) leaves it to the palette.
        switch (value.toUInt()) {
        case 1: setScheme(Scheme::Dark); break;
        case 2: setScheme(Scheme::Light); break;
        default: setScheme(Scheme::Unknown); break;
        }
    } else if (nameSpace == interfaceNamespace && key == animationsKey && value.canConvert<bool>()) {
        setAnimationsEnabled(value.toBool());
    }
}
