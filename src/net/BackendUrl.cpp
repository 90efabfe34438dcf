#include "net/BackendUrl.h"

#include "net/BackendLog.h"

Q_LOGGING_CATEGORY(lcBackend, "pendro.backend", QtInfoMsg)

QString backendBaseURLFrom(const QString& configured)
{
    if (!configured.isEmpty())
        return configured;
    qCCritical(lcBackend).noquote()
        << "[Pendro] FATAL: this build has no backend URL (it was configured without PENDRO_BACKEND_URL); "
           "backend requests will fail";
    return QString();
}

bool isSecureBaseUrl(const QString& baseUrl)
{
    return baseUrl.startsWith(QLatin1String("https://"));
}

std::optional<QUrl> backendUrl(const QString& baseUrl, const QString& path)
{
    QUrl url(baseUrl + path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // QUrl turns "%2E" back into ".", so a server value of "." or ".." would
    // climb out of its collection: such a path forms no URL.
    const QString sent = url.path(QUrl::FullyEncoded);
    for (QStringView segment : QStringView(sent).split(u'/')) {
        if (segment == u"." || segment == u"..")
            return std::nullopt;
    }
    return url;
}

QString pathSegment(QStringView value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}
