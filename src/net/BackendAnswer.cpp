#include "net/BackendAnswer.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace BackendAnswer {

Expected<QJsonObject, QString> jsonObject(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return parseError.errorString();
    return doc.object();
}

QJsonObject objectOrEmpty(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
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
