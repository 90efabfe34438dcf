#include "platform/desktop/PortalFileChooser.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QScopeGuard>
#include <QUrl>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

PortalFileChooser::PortalFileChooser(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
}

std::optional<QString> PortalFileChooser::saveFile(const QString& title, const QString& proposedName)
{
    if (m_loop || !m_bus.isConnected())
        return std::nullopt; // one question at a time
    // The answer comes on a request object whose path the token fixes: listen
    // there before asking, so an early answer is not missed.
    const QString token = QStringLiteral("pendro%1").arg(++m_requests);
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString request = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    m_bus.connect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                       QStringLiteral("SaveFile"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("current_name"), proposedName},
                              {QStringLiteral("modal"), true}};
    call << QString() << title << options;
    const auto stopListening = qScopeGuard([&] {
        m_bus.disconnect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
    });
    m_answer.reset();
    QEventLoop loop;
    m_loop = &loop;
    // Asked without blocking, the request and its answer both come to this loop.
    QDBusPendingCallWatcher asked(m_bus.asyncCall(call));
    connect(&asked, &QDBusPendingCallWatcher::finished, this, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = asked;
        if (reply.isError()) {
            loop.quit();
        } else if (reply.value().path() != request) { // an older portal names its own request
            m_bus.disconnect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                             SLOT(onResponse(uint, QVariantMap)));
            request = reply.value().path();
            m_bus.connect(portalService, request, requestInterface, QStringLiteral("Response"), this,
                          SLOT(onResponse(uint, QVariantMap)));
        }
    });
    loop.exec();
    m_loop = nullptr;
    return std::exchange(m_answer, std::nullopt);
}

void PortalFileChooser::onResponse(uint response, const QVariantMap& results)
{
    if (!m_loop)
        return;
    // 0: chosen; 1: cancelled; 2: ended otherwise. Only a local file is a place to save.
    const QStringList uris = qdbus_cast<QStringList>(results.value(QStringLiteral("uris")));
    if (response == 0 && !uris.isEmpty()) {
        const QUrl url(uris.first());
        if (url.isLocalFile())
            m_answer = url.toLocalFile();
    }
    m_loop->quit();
}
