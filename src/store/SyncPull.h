#pragma once

#include "net/BackendError.h"
#include "net/Expected.h"
#include "store/Records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A dictionary term as the server sends it (read only, never written).
struct ServerDictEntry
{
    QString id;
    std::optional<QString> tagId; // none: a personal term
    QString term;
    QString hint;
    QString createdAt;
    QString updatedAt;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("id", r.id);
        visit("tagId", r.tagId);
        visit("term", r.term);
        visit("hint", r.hint);
        visit("createdAt", r.createdAt);
        visit("updatedAt", r.updatedAt);
    }

    friend bool operator==(const ServerDictEntry&, const ServerDictEntry&) = default;
};

// The answer of "/sync/pull". `dictionaries` none leaves the local dictionary
// alone; an empty list is merged like any other.
struct SyncPullResponse
{
    QList<TaskModel> tasks;
    QList<TimeEntry> timeEntries;
    QList<SwitchLog> switchLogs;
    QList<TagModel> tags;
    std::optional<QList<ServerDictEntry>> dictionaries;
    std::optional<QString> earliestDate;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("tasks", r.tasks);
        visit("timeEntries", r.timeEntries);
        visit("switchLogs", r.switchLogs);
        visit("tags", r.tags);
        visit("dictionaries", r.dictionaries);
        visit("earliestDate", r.earliestDate);
    }

    friend bool operator==(const SyncPullResponse&, const SyncPullResponse&) = default;

    // Strict: a missing required key, a value of the wrong type or one element
    // that does not decode fails the whole answer. Unknown keys are ignored.
    static std::optional<SyncPullResponse> fromJson(const QByteArray& body, QString* error = nullptr);
};

// Why a pull failed: Status (an answer other than 200), NoAuth (no token, no https,
// or a 401), BadUrl, Transport or Decoding. No text for the user: a failed pull is dropped.
using PullResult = Expected<SyncPullResponse, BackendError>;
