#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString versionText = object.value(QStringLiteral("latestVersion")).toString();
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(versionText, &suffix);
    if (version.isNull() || suffix != versionText.size())
        return std::nullopt;
    const QUrl page(object.value(QStringLiteral("downloadPage")).toString(), QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != u"https" || page.host().isEmpty())
        return std::nullopt;
    return UpdateFeed{version, page};
}

bool UpdateFeed::isNewerThan(const QString& current) const
{
    return latestVersion.normalized() > QVersionNumber::fromString(current).normalized();
}
