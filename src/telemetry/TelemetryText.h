#pragma once

#include <QDateTime>
#include <QString>

// Small text rules the telemetry files and events share.
namespace TelemetryText {

// UTC, to the second, with "Z": "2025-03-04T09:15:02Z". Telemetry keeps no
// fractions, unlike the store's records.
QString timestamp(const QDateTime& when);

// The first `limit` user-perceived characters of `text` (a combining mark or an
// emoji sequence counts once and is never split); the whole text when shorter.
QString cut(const QString& text, int limit);

// A new upper-case UUID with hyphens and no braces.
QString newId();

} // namespace TelemetryText
