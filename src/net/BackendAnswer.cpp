/*
 * Parses answer bodies in jsonObject; objectOrEmpty and errorText turn its failure into an empty
 * object, so a malformed body reads as one without members.
 */
#include "net/BackendAnswer.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace BackendAnswer {

Expected<QJsonObject, NotAnObject> jsonObject(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Tested first, because a failed parse also leaves a document that is no object and would pass
    // for JSON of another shape.
    if (parseError.error != QJsonParseError::NoError)
        return NotAnObject{false, parseError.errorString()};
    if (!doc.isObject())
        return NotAnObject{true, QStringLiteral("the answer is not a JSON object")};
    return doc.object();
}

QJsonObject objectOrEmpty(const QByteArray& body)
{
    const auto object = jsonObject(body);
    return object ? object.value() : QJsonObject();
}

std::optional<QString> stringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> errorText(const QByteArray& body)
{
    return stringMember(objectOrEmpty(body), QStringLiteral("error"));
}

} // namespace BackendAnswer
