#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// The backend base URL built into the app (the PENDRO_BACKEND_URL build setting),
// or the empty string, after a fatal log line, when the build has none: every
// backend call then fails and the app works signed out.
QString backendBaseURLFrom(const QString& configured);

// Only a base URL of this scheme ever receives the session token.
bool isSecureBaseUrl(const QString& baseUrl);

// The base URL followed by `path` exactly as they stand (no slash added or
// removed), or none when that text is no URL or holds a "." or ".." segment.
std::optional<QUrl> backendUrl(const QString& baseUrl, const QString& path);

// A server-supplied value made safe as one path segment: everything but the
// unreserved characters is percent-encoded, so "/", "?", "#" and ".." cannot
// change which resource a request names ("." and ".." are refused by backendUrl).
QString pathSegment(QStringView value);
