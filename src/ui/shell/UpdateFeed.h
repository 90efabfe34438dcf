#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// The release feed: a small JSON object naming the latest version and the page
// where it is downloaded, {"latestVersion": "1.4.0", "downloadPage": "https://…"}.
struct UpdateFeed
{
    QVersionNumber latestVersion;
    QUrl downloadPage;

    // None when the text is not such an object, the version is not plain dotted
    // numbers, or the page is not an https address: the page goes to the user's
    // browser, so no other scheme is ever handed on.
    static std::optional<UpdateFeed> parse(const QByteArray& json);

    // Whether the feed names a later version than `current`: trailing zeros do not
    // count (1.4 is 1.4.0) and any further component does (1.4.0.1 is later).
    bool isNewerThan(const QString& current) const;
};
