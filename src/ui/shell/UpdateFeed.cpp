/*
 * Turns the feed's bytes into a version and a download page, and compares that version with the
 * running one. Parsing goes from JSON to two plain texts and then checks each, so a result exists
 * only when both pass.
 */
#include "UpdateFeed.h"

#include "platform/JsonFields.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The feed as it is published: both members text.
struct PublishedFeed
{
    QString latestVersion;
    QString downloadPage;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("latestVersion", r.latestVersion);
        visit("downloadPage", r.downloadPage);
    }
};

} // namespace

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    PublishedFeed feed;
    JsonFields::readInto(feed, document.object()); // what is not text stays empty, and is refused below
    const QString& versionText = feed.latestVersion;
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(versionText, &suffix);
    // The suffix is where number parsing stopped: "1.4.0-beta" stops at 5 of 10 characters and is
    // refused, and empty text gives a null version.
    if (version.isNull() || suffix != versionText.size())
        return std::nullopt;
    const QUrl page(feed.downloadPage, QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != u"https" || page.host().isEmpty())
        return std::nullopt;
    return UpdateFeed{version, page};
}

bool UpdateFeed::isNewerThan(const QString& current) const
{
    // QVersionNumber orders 1.4 before 1.4.0, so both sides lose their trailing zeros first.
    return latestVersion.normalized() > QVersionNumber::fromString(current).normalized();
}
