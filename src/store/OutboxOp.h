#pragma once

#include "platform/JsonFields.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One queued request of the outbox.
struct OutboxOp
{
    QString id;                                  // identifies the operation inside the queue
    QString method;                              // "POST", "PATCH" or "DELETE"
    QString path;                                // appended to the backend base URL
    std::optional<QByteArray> body;              // the exact bytes to send; none for DELETE
    QString entityId;                            // the record the request creates, changes or deletes
    QString createdAt;                           // when it was queued (ISO 8601, UTC, milliseconds)
    qint64 serverFailures = 0;                   // server errors in the current run of failures
    std::optional<QDateTime> serverFailingSince; // first server error of that run
    bool droppedTag = false;                     // "tagId" was set to null after a 400 answer

    // The stored row's keys, in order; rows of early builds may lack the last ones.
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("id", r.id);
        visit("method", r.method);
        visit("path", r.path);
        visit("body", r.body);
        visit("entityId", r.entityId);
        visit("createdAt", r.createdAt);
        visit("serverFailures", JsonFields::defaulted(r.serverFailures));
        visit("serverFailingSince", r.serverFailingSince);
        visit("droppedTag", JsonFields::defaulted(r.droppedTag));
    }

    // None for what we never wrote (not an object, a negative count of failures).
    static std::optional<OutboxOp> fromJson(const QJsonValue& value);

    friend bool operator==(const OutboxOp&, const OutboxOp&) = default;
};

// An operation to queue: what `SyncOutbox::enqueue` takes, for queuing many at once.
struct OutboxNewOp
{
    QString method;
    QString path;
    std::optional<QJsonObject> body;
    QString entityId;
};
