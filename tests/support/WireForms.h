#pragma once

#include "FakeBackend.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the backend and the next launch read, typed by hand into the files of
// tests/fixtures/wire: one file per request, stored record or reported event. The
// fake backend refuses requests that break them, and the wire test holds what the
// app sends and writes against them. Nothing here comes from the app's constants.
//
// A file holds one of
//   {"request": "POST /tasks/{id}", "headers": {...}, "query": form, "body": form}
//   {"file": "<name>", "content": form}   {"rows": "<collection>", "content": form}
//   {"setting": "<key>", "content": form}   {"event": "<name>", "props": form}
//   {"answer": "GET /route", "content": form} (what the app reads of the answer)
// A header is its exact text ("{token}" stands for the session token), null when
// it must be absent, or {"matches": regex}. No "query" or "body": none belongs.
// A form is
//   a type: "string", "integer", "number", "boolean", "null", "object", "array",
//     "uuid" (upper-case), "utc-seconds" (2025-03-04T09:15:02Z), "timestamp-ms"
//     (2025-03-04T09:15:02.114Z), "day" (2025-03-04), "base64"; "a|b" for either;
//   {"is": value}, {"one of": [values]}, {"matches": regex} (on text);
//   {"list of": form}, {"map of": form} (an object of any keys);
//   {"required": {key: form}, "optional": {key: form}, "at least one": true}: an
//     object with these keys and no other;
//   {"multipart": {"required": {...}, "optional": {...}}} (a body only), whose parts
//     are "text" or {"file": "<content type>"}.
namespace WireForms {

struct Golden
{
    QString name; // the file's name without ".json"
    QJsonObject text;

    bool isRequest() const { return text.contains(QStringLiteral("request")); }
    QByteArray method() const;
    // Whether a request with this method and raw path is one this file describes.
    bool names(const QByteArray& method, const QByteArray& path) const;
};

const QList<Golden>& all();
// The file of that name; the program ends when there is none.
const Golden& named(const QString& name);

// How `value` breaks `form`, each problem naming where (from `at`); empty when it fits.
QStringList problems(const QJsonValue& form, const QJsonValue& value, const QString& at);

// A request's body and query, and its headers, against a request file.
QStringList payloadProblems(const Golden& golden, const FakeBackend::Request& request);
QStringList headerProblems(const Golden& golden, const FakeBackend::Request& request, const QString& token);

// Why the backend refuses a request: what it breaks of the closest file of its
// route. None when one of them fits, or when no file names the route.
std::optional<QString> violation(const FakeBackend::Request& request);

} // namespace WireForms
