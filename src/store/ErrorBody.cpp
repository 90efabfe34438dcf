#include "store/ErrorBody.h"

#include "store/TextUnits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

QString errorBodyMessage(const QByteArray& body)
{
    constexpr qsizetype maxLength = 200;
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QLatin1String("error"));
    if (!error.isString())
        return QStringLiteral("request failed");
    return TextUnits::firstCharacters(error.toString(), maxLength);
}
