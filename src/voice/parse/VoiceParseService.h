#pragma once

#include "net/Expected.h"
#include "net/HttpRequest.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct BackendContext;
class DictionaryManager;

// Asks the backend's command parser what a transcript means, when the on-device
// parser is not sure. One POST to "/voice/parse"; never retried. Holds no state of
// its own: calls may overlap.
class VoiceParseService
{
public:
    struct TaskRef
    {
        QString id;
        QString title;
        qint64 position = 0; // 1-based place in the caller's list
        bool isActive = false;
        QString status;
    };

    struct VoiceIntent
    {
        QString action; // "start", "switch", "stop", "done", or "none" for anything else
        std::optional<QString> taskId;
        QString task; // a title; empty when the server gave none
        std::optional<QString> reason;
        friend bool operator==(const VoiceIntent&, const VoiceIntent&) = default;
    };

    struct Error
    {
        enum class Kind {
            Api,       // status (0 when nothing was sent or no HTTP answer came) and message
            Parse,     // a 200 answer of the wrong shape
            Transport, // no answer: the request layer's error, unchanged
            Json,      // a 200 answer that is not JSON: the reader's message
        };
        Kind kind = Kind::Api;
        int status = 0;
        QString message;
        RequestError transport;

        static Error apiError(int status, const QString& message);
        static Error parseError(const QString& message);

        // What the user is shown.
        QString description() const;
    };

    using Result = Expected<VoiceIntent, Error>;

    struct Dependencies
    {
        const BackendContext* backend = nullptr;
        // Gives the terms the backend parser should know; none: an empty dictionary.
        const DictionaryManager* dictionary = nullptr;
        // The session-expiry step, given the token that was refused
        // (SyncService::handleUnauthorized in the app).
        std::function<void(const QString& sentToken)> handleUnauthorized;
    };

    explicit VoiceParseService(Dependencies deps);

    // Runs on the main thread, where the backend context and the dictionary live.
    QCoro::Task<Result> parse(QString transcript, QList<TaskRef> tasks) const;

    static constexpr std::chrono::milliseconds timeout{15000};

private:
    Dependencies m_deps;
};
