#pragma once

#include "net/HttpRequest.h"
#include "store/Records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// A dictionary term as the server sends it (read only, never written).
struct ServerDictEntry
{
    QString id;
    std::optional<QString> tagId; // none: a personal term
    QString term;
    QString hint;
    QString createdAt;
    QString updatedAt;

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

    friend bool operator==(const SyncPullResponse&, const SyncPullResponse&) = default;

    // Strict: a missing required key, a value of the wrong type or one element
    // that does not decode fails the whole answer. Unknown keys are ignored.
    static std::optional<SyncPullResponse> fromJson(const QByteArray& body, QString* error = nullptr);
};

std::optional<ServerDictEntry> serverDictEntryFromJson(const QJsonObject& object);

// The pull's own failures. None carries user-facing text: a failed pull is dropped.
struct SyncError
{
    enum class Kind { HttpError, NotAuthenticated, InvalidUrl };
    Kind kind = Kind::NotAuthenticated;
    int status = 0; // HttpError

    static SyncError httpError(int status) { return {Kind::HttpError, status}; }
    static SyncError notAuthenticated() { return {Kind::NotAuthenticated, 0}; }
    static SyncError invalidUrl() { return {Kind::InvalidUrl, 0}; }
    friend bool operator==(const SyncError&, const SyncError&) = default;
};

struct DecodingError
{
    QString description;
};

// Why a pull failed: its own error, the retrying request's, or the decoding's.
using PullError = std::variant<SyncError, RequestError, DecodingError>;
using PullResult = Expected<SyncPullResponse, PullError>;
