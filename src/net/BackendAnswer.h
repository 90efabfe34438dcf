#pragma once

#include "net/Expected.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading what the backend answers, the same way in every client.
namespace BackendAnswer {

// The body as a JSON object: an empty one when it is JSON of another shape, the
// parser's complaint when it is not JSON at all.
Expected<QJsonObject, QString> jsonObject(const QByteArray& body);
// The body as a JSON object, or an empty one whatever else it is.
QJsonObject objectOrEmpty(const QByteArray& body);
// The member's text; a member that is not text counts as absent.
std::optional<QString> stringMember(const QJsonObject& object, const QString& key);
// The server's own words in an answer's body (its "error" text), if any.
std::optional<QString> errorText(const QByteArray& body);

} // namespace BackendAnswer
