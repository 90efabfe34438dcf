#pragma once

#include "net/HttpRequest.h"

#include <QString>

#include <optional>

// Why a call to the backend gave no usable answer, for every client of it. It holds
// no text for the user: each client words its own failures.
struct BackendError
{
    enum class Kind {
        Status,            // status (0 when there was none) and message, the server's or the client's own
        RateLimited,       // a 429 answer: retryAfterSeconds
        NoAuth,            // no session token: nothing sent
        InsecureTransport, // the base URL is not https: nothing sent
        BadUrl,            // base URL and path form no URL: nothing sent
        Transport,         // no usable answer: `transport`, and its status if it had one
        Decoding,          // a 200 answer of the wrong shape: message
        NotJson,           // a 200 answer that is not JSON: the reader's message
        File,              // a file to send could not be read: message
        Cancelled,         // the caller cancelled
        SessionEnded,      // the session the request was sent for ended meanwhile: its answer is dropped
    };

    Kind kind = Kind::Status;
    int status = 0;
    QString message;
    RequestError transport;
    std::optional<qint64> retryAfterSeconds;

    static BackendError of(Kind kind, int status = 0, QString message = {})
    {
        BackendError e;
        e.kind = kind;
        e.status = status;
        e.message = std::move(message);
        return e;
    }
    static BackendError failed(int status, QString message) { return of(Kind::Status, status, std::move(message)); }
    static BackendError transportFailure(RequestError error)
    {
        BackendError e = of(Kind::Transport, error.status.value_or(0));
        e.transport = std::move(error);
        return e;
    }

    // Nothing to tell the user: the caller asked for it, or the answer is no longer theirs.
    bool isSilent() const { return kind == Kind::Cancelled || kind == Kind::SessionEnded; }
};
