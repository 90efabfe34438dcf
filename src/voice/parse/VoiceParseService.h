#pragma once

#include "net/BackendError.h"
#include "net/Expected.h"
#include "voice/parse/VoiceAction.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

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
        template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
        {
            visit("id", r.id);
            visit("title", r.title);
            visit("position", r.position);
            visit("isActive", r.isActive);
            visit("status", r.status);
        }
    };

    struct VoiceIntent
    {
        VoiceAction action = VoiceAction::None; // None for an action the parser does not know
        std::optional<QString> taskId;
        QString task; // a title; empty when the server gave none
        std::optional<QString> reason;
        friend bool operator==(const VoiceIntent&, const VoiceIntent&) = default;
    };

    using Result = Expected<VoiceIntent, BackendError>;

    // The text for the user of a failed parse.
    static QString errorDescription(const BackendError& error);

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
