#pragma once

#include "net/BackendError.h"
#include "net/Expected.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

struct BackendContext;

// The transcription client: uploads a recording, with an optional prompt, to
// "/voice/transcribe" and returns the server's transcript. No state of its own.
namespace WhisperService {

using Result = Expected<QString, BackendError>;

// The text for the user of a failed upload.
QString errorDescription(const BackendError& error);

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
