#pragma once

#include "net/Cancellation.h"
#include "store/Records.h"
#include "store/SyncPull.h"

#include <QJsonValue>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct BackendContext;
class Clock;
class SyncOutbox;
class QThreadPool;

// The sync service: the write side turns each record change into one outbox
// operation; the read side pulls the server's records and handles session expiry.
// One instance per process, created by the composition root.
class SyncService : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        SyncOutbox* outbox = nullptr;
        Clock* clock = nullptr;
        // the read side adds what it needs (network access, base URL, token store, ...)
        const BackendContext* backend = nullptr; // read side: base URL, network, token store, notifications
        QThreadPool* workers = nullptr;          // where answers are decoded; none: Qt's global pool
    };

    explicit SyncService(const Dependencies& deps, QObject* parent = nullptr);

    // ---- write side: each call queues exactly one operation, in call order ----
    void createTask(const TaskModel& task);
    // The fields that `fields` names (see `TaskModel::fields`) and "updatedAt".
    void updateTask(const TaskModel& task, TaskFields fields);
    void createTimeEntry(const TimeEntry& entry);
    void createSwitchLog(const SwitchLog& log);
    void updateSwitchLogReason(const QString& switchLogId, const QString& reason);
    void createTag(const TagModel& tag);
    void deleteTask(const QString& taskId);
    void deleteTag(const QString& tagId);
    void deleteDictionaryEntry(const QString& entryId);
    void enqueueDelete(const QString& id, const QString& pathPrefix);

    // ---- read side: pull and session expiry ----
    // One GET of "/sync/pull" (plus "?" and `query` when given), tried twice on a
    // transport failure, 429 or 5xx. Sends nothing without a stored token or over
    // a base URL that is not "https://". A 401 runs the session-expiry step.
    QCoro::Task<PullResult> pull(std::optional<QString> query = std::nullopt,
                                 std::optional<QString> offsetDay = std::nullopt,
                                 std::chrono::seconds timeout = std::chrono::seconds(15), CancelToken cancel = {});
    // The days `from` to `to` (day keys), 30 s, offset header of `from`.
    QCoro::Task<PullResult> pullRange(QString from, QString to, CancelToken cancel = {});
    // "X-TZ-Offset": minutes to add to local time to reach UTC (UTC+01:00 gives
    // "-60"), at the start of `dayKey` when it reads as a day, else now.
    QString timeZoneOffsetMinutes(const std::optional<QString>& dayKey = std::nullopt) const;
    // The same on any clock: read at the moment of the call.
    static QString timeZoneOffsetMinutes(const Clock& clock, const std::optional<QString>& dayKey);
    // The session-expiry step after a 401 for `sentToken`: when that token is
    // still the stored one (or none was named), the stored token is deleted and
    // "pendroSessionExpired" then "pendroAuthStateChanged" are posted. A 401 for a
    // token that is no longer stored does nothing.
    void handleUnauthorized(const std::optional<QString>& sentToken);

private:
    Dependencies m_deps;
};
