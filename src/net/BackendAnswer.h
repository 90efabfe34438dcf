#pragma once

#include "net/Expected.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading what the backend answers, the same way in every client.
namespace BackendAnswer {

// Why a body is not a JSON object.
struct NotAnObject
{
    bool isJson = false; // JSON of another shape (an array, a text, a number)
    QString why;         // the parser's complaint, or that the shape is another
};

// The body as a JSON object, or why it is not one. Clients that read members one
// by one may take JSON of another shape as an object without members.
Expected<QJsonObject, NotAnObject> jsonObject(const QByteArray& body);
// The body as a JSON object, or an empty one whatever else it is.
QJsonObject objectOrEmpty(const QByteArray& body);
// The member's text; a member that is not text counts as absent.
std::optional<QString> stringMember(const QJsonObject& object, const QString& key);
// The server's own words in an answer's body (its "error" text), if any.
std::optional<QString> errorText(const QByteArray& body);

} // namespace BackendAnswer
