#pragma once

#include "net/Cancellation.h"
#include "store/OutboxOp.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct BackendContext;

// One send of one queued operation with the session token, sorted into the
// outcome that decides its fate.
class OutboxSend
{
public:
    struct Outcome
    {
        enum Kind { Success, Unauthorized, ServerError, Offline, Rejected };
        Kind kind = Offline;
        int status = 0; // the final HTTP status; 0 when none (or when no URL could be formed)
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    static Outcome classifyStatus(int status);

    // Without `backend` every send counts as offline; `readToken`, when given, is
    // where the token comes from. `closing` ends a send waiting out a back-off.
    OutboxSend(const BackendContext* backend, std::function<std::optional<QString>()> readToken, CancelToken closing)
        : m_backend(backend), m_readToken(std::move(readToken)), m_closing(std::move(closing))
    {
    }

    // The session token now, none when signed out.
    std::optional<QString> currentToken() const;
    QCoro::Task<Outcome> send(OutboxOp op, QString token) const;

private:
    const BackendContext* m_backend;
    std::function<std::optional<QString>()> m_readToken;
    CancelToken m_closing;
};
