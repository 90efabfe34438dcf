#pragma once

#include "net/BackendError.h"
#include "net/Cancellation.h"
#include "net/Expected.h"
#include "net/HttpRequest.h"
#include "net/RetryingRequest.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct BackendContext;

// The client of the backend's three AI endpoints: the summary of a day, the
// narrative of a range of days and the answer to a free question. Keeps nothing
// between calls: each reads the base URL, the token and the time zone when it
// needs them, so a sign-in, sign-out or zone change counts from the next call.
// Runs on the main thread; calls may overlap.
class AIService
{
public:
    struct DailySummary
    {
        struct Stats
        {
            qint64 totalMs = 0;
            qint64 taskCount = 0;
            qint64 focusBlocks = 0;
            std::optional<QString> topProject;
            template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
            {
                visit("totalMs", r.totalMs);
                visit("taskCount", r.taskCount);
                visit("focusBlocks", r.focusBlocks);
                visit("topProject", r.topProject);
            }
            friend bool operator==(const Stats&, const Stats&) = default;
        };
        QString narrative;
        Stats stats;
        friend bool operator==(const DailySummary&, const DailySummary&) = default;
    };

    struct QueryAnswer
    {
        struct Citation
        {
            QString taskId;
            qint64 timeMs = 0;
            template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
            {
                visit("taskId", r.taskId);
                visit("timeMs", r.timeMs);
            }
            friend bool operator==(const Citation&, const Citation&) = default;
        };
        QString answer;
        std::optional<QList<Citation>> citations;
        friend bool operator==(const QueryAnswer&, const QueryAnswer&) = default;
    };

    template <typename T> using Result = Expected<T, BackendError>;

    // The text for the user of a failed call.
    static QString errorDescription(const BackendError& error);

    struct Dependencies
    {
        const BackendContext* backend = nullptr;
        // The session-expiry step, given the token a 401 answered
        // (SyncService::handleUnauthorized in the app).
        std::function<void(const QString& sentToken)> handleUnauthorized;
    };

    static constexpr std::chrono::milliseconds timeout{20000};
    static constexpr RetryPolicy retryPolicy{2, 500, 8000};

    explicit AIService(Dependencies deps);
    // Ends the calls still out (as cancelled): one waiting out a back-off would
    // otherwise wake to send through a context that is gone.
    ~AIService();

    // POST "/ai/query" with {"question": question}, sent unchanged.
    QCoro::Task<Result<QueryAnswer>> query(QString question, CancelToken cancel = {}) const;
    // GET "/ai/summary/daily?date=<day>", `day` a day key.
    QCoro::Task<Result<DailySummary>> dailySummary(QString day, CancelToken cancel = {}) const;
    // GET "/ai/reports/narrative?from=<from>&to=<to>": the narrative text.
    QCoro::Task<Result<QString>> narrative(QString from, QString to, CancelToken cancel = {}) const;

    // The answers' readers: a required key missing or null, or a value of the
    // wrong type, fails with the reason; unknown keys are ignored.
    struct DecodeError
    {
        QString reason;
    };
    static Expected<DailySummary, DecodeError> decodeDailySummary(const QByteArray& body);
    static Expected<QueryAnswer, DecodeError> decodeQueryAnswer(const QByteArray& body);
    static Expected<QString, DecodeError> decodeNarrative(const QByteArray& body);

private:
    using Query = QList<std::pair<QString, QString>>;
    // The body of a 200 answer, or why there is none.
    QCoro::Task<Result<QByteArray>> perform(QString path, Query query, QByteArray method,
                                            std::optional<QByteArray> body, std::optional<QString> offsetDay,
                                            CancelToken cancel) const;

    Dependencies m_deps;
    CancelToken m_closing = Cancellation::create();
};
