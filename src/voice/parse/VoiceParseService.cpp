/*
 * Sends a transcript, the caller's tasks and the dictionary terms to the backend and turns the
 * answer into an intent or a `BackendError`. `parse` checks the token, the URL and the transport
 * in that order before it builds a request, so a refusal at any of these sends nothing. The reply
 * is then sorted by status: 200 is decoded through `ParseAnswer`, and any other status becomes a
 * failure with the body's message. `errorDescription` later turns such an error into text for the
 * user.
 */
#include "voice/parse/VoiceParseService.h"

#include "net/BackendAnswer.h"
#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/JsonFields.h"
#include "store/DictionaryManager.h"
#include "store/ErrorBody.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

using Kind = BackendError::Kind;

// POST "/voice/parse".
struct ParseRequest
{
    // `parse` fills this by position, and `transcript` and `dictionary` have the same type:
    // exchanging them here would still compile and send each under the other's name.
    QString transcript;
    QList<VoiceParseService::TaskRef> tasks;
    QString dictionary;
    // `Self` is deduced, so one member list can serve both a const object being written and a
    // mutable one being read.
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("transcript", r.transcript);
        visit("tasks", r.tasks);
        visit("dictionary", r.dictionary);
    }
};

// The parser's answer; a member of another type counts as absent.
struct ParseAnswer
{
    std::optional<QString> action;
    std::optional<QString> task;
    std::optional<QString> taskId;
    std::optional<QString> reason;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("action", r.action);
        visit("task", r.task);
        visit("taskId", r.taskId);
        visit("reason", r.reason);
    }
};

} // namespace

QString VoiceParseService::errorDescription(const BackendError& error)
{
    switch (error.kind) {
    case Kind::Status: return u"Voice parse failed (%1): %2"_s.arg(error.status).arg(error.message);
    case Kind::Decoding: return u"Parse error: "_s + error.message;
    case Kind::Transport: return error.transport.description;
    default: return error.message;
    }
}

VoiceParseService::VoiceParseService(Dependencies deps) : m_deps(std::move(deps)) {}

QCoro::Task<VoiceParseService::Result> VoiceParseService::parse(QString transcript, QList<TaskRef> tasks) const
{
    // Everything the request needs is taken now: the caller may go away while it runs.
    const Dependencies deps = m_deps;
    // Copying the dependencies copies pointers, not what they point to: the backend context must
    // not be null and has to outlive the request. The token store and the dictionary may be null.
    const BackendContext& ctx = *deps.backend;

    const std::optional<QString> token = ctx.tokens ? ctx.tokens->currentAuthToken() : std::nullopt;
    if (!token)
        co_return BackendError::failed(401, u"not signed in"_s);

    // Without the project's name: the bracketed group is for the on-device parser.
    const ParseRequest body{transcript, tasks, deps.dictionary ? deps.dictionary->promptText(std::nullopt) : QString()};

    const std::optional<QUrl> url = ctx.url(u"/voice/parse"_s);
    if (!url)
        co_return BackendError::failed(0, u"Invalid backend URL"_s);
    if (!ctx.isSecure())
        co_return BackendError::failed(0, u"refusing to send token over plain HTTP"_s);

    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.setHeader("content-type", "application/json");
    request.setHeader("authorization", "Bearer " + token->toUtf8());
    request.setHeader("x-client", "macos");
    request.body = QJsonDocument(JsonFields::toObject(body)).toJson(QJsonDocument::Compact);
    request.timeout = timeout;

    const HttpResult answer = co_await sendRequest(ctx, std::move(request));
    if (!answer) {
        // An answer that was not proper HTTP gets a fixed message; other transport errors keep
        // their own description.
        if (answer.error().kind == RequestError::Kind::BadServerResponse)
            co_return BackendError::failed(0, u"No HTTP response"_s);
        co_return BackendError::transportFailure(answer.error());
    }

    const HttpResponse& response = answer.value();
    if (response.status == 200) {
        const auto answerJson = BackendAnswer::jsonObject(response.body);
        // Text that is not JSON ends here. JSON that is not an object passes on with `parsed` left
        // empty, and so fails the action check below as a decoding error.
        if (!answerJson && !answerJson.error().isJson)
            co_return BackendError::of(Kind::NotJson, 0, answerJson.error().why);
        // JSON of another shape has no action: the structure is wrong, not the JSON
        ParseAnswer parsed;
        if (answerJson)
            JsonFields::readInto(parsed, answerJson.value());
        if (!parsed.action)
            co_return BackendError::of(Kind::Decoding, 0, u"Invalid response structure"_s);
        VoiceIntent intent;
        // A missing action is an error, but an unknown one is not: it becomes `VoiceAction::None`
        // and the intent still succeeds.
        intent.action = voiceActionFrom(*parsed.action);
        intent.task = parsed.task.value_or(QString());
        intent.taskId = parsed.taskId;
        intent.reason = parsed.reason;
        co_return intent;
    }

    const QString message = errorBodyMessage(response.body);
    // Passes on the token that was sent, not the current one, because the session may have changed
    // during the wait. The 401 made above for a missing token does not come this way.
    if (response.status == 401 && deps.handleUnauthorized)
        deps.handleUnauthorized(*token);
    co_return BackendError::failed(response.status, message);
}
