#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Pushes with every key the backend reads, for tests that queue or send their own
// (the fake backend refuses a body with a key missing).
namespace PushBodies {

inline QJsonObject task(const QString& id, const QString& title)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("status"), QStringLiteral("open")},
            {QStringLiteral("isActive"), false},
            {QStringLiteral("createdAt"), QStringLiteral("2025-03-04T09:00:00.000Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2025-03-04T09:00:00.000Z")},
            {QStringLiteral("completedAt"), QJsonValue::Null},
            {QStringLiteral("sortOrder"), 0},
            {QStringLiteral("colorIndex"), 1},
            {QStringLiteral("previousTaskId"), QJsonValue::Null},
            {QStringLiteral("tagId"), QJsonValue::Null}};
}

inline QJsonObject tag(const QString& id, const QString& name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("colorIndex"), 1},
            {QStringLiteral("createdAt"), QStringLiteral("2025-03-04T09:00:00.000Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2025-03-04T09:00:00.000Z")}};
}

inline QByteArray text(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace PushBodies
