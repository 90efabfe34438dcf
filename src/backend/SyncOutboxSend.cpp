/*
 * Yields a token only when a reader is set and returns a non-empty one, so callers have one absent
 * case to test.
 */
#include "backend/SyncOutbox.h"

std::optional<QString> SyncOutbox::currentToken() const
{
    if (!m_deps.readToken)
        return std::nullopt;
    std::optional<QString> token = m_deps.readToken();
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<SyncOutbox::SendOutcome> SyncOutbox::send(Op op, QString token)
{
    co_return SendOutcome{SendOutcome::Offline, 0};
}
