#pragma once

#include "net/Expected.h"
#include "net/HttpRequest.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

struct BackendContext;

// The transcription client: uploads a recording, with an optional prompt, to
// "/voice/transcribe" and returns the server's transcript. No state of its own.
namespace WhisperService {

struct Error
{
    enum class Kind {
        BadResponse,       // status (0: invalid backend URL) and the server's message
        NoAuth,
        InsecureTransport,
        MalformedJson,     // a 200 answer without a string "transcript"
        Json,              // a 200 answer that is not JSON: the reader's message
        File,              // the recording could not be read
        Transport,         // no usable answer: the request layer's error
    };
    Kind kind = Kind::BadResponse;
    int status = 0;
    QString message;
    RequestError transport;

    QString description() const;
};

using Result = Expected<QString, Error>;

constexpr std::chrono::milliseconds timeout{15000};
constexpr std::chrono::milliseconds warmUpTimeout{5000};

// The multipart form, byte for byte; no prompt part when the prompt is empty.
QByteArray multipartBody(const QByteArray& boundary, const QString& fileName, const QByteArray& audio,
                         const QString& prompt);
// "pendro-" and a new upper-case UUID.
QByteArray newBoundary();

// `handleUnauthorized` is run with the token that was refused by a 401.
QCoro::Task<Result> transcribe(const BackendContext& ctx, QString filePath, QString prompt,
                               std::function<void(const QString& sentToken)> handleUnauthorized = {});

// A HEAD of "/health" without any header of ours, so the connection is up by the
// time the recording is sent. Returns at once; the answer is ignored.
void warmUp(const BackendContext& ctx);

} // namespace WhisperService
