/*
 * Sends the AI requests and turns their answers into typed results. The public calls hand their
 * path and parameters to perform, which settles the URL and token, runs the attempts through
 * retryingRequest and sorts the outcome into a body or a BackendError. decoded then gives a body
 * to the reader that fits the call. Within one call the attempts share the token, a refusal flag
 * and a cancel token, while the zone and the base's security are read again for every attempt.
 */
#include "backend/AIService.h"

#include "net/BackendAnswer.h"
#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "store/ErrorBody.h"
#include "store/SyncService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Kind = BackendError::Kind;

// A 200 answer's body read as T, or why the call failed.
template <typename T>
AIService::Result<T> decoded(const AIService::Result<QByteArray>& answer,
                             Expected<T, AIService::DecodeError> (*decode)(const QByteArray&))
{
    // A failed call passes through unchanged, so its kind and status survive; a body that cannot
    // be read becomes a Decoding error with status 0 and the reader's reason.
    if (!answer)
        return answer.error();
    Expected<T, AIService::DecodeError> value = decode(answer.value());
    if (!value)
        return BackendError::of(Kind::Decoding, 0, value.error().reason);
    return std::move(value.value());
}

// What one attempt sends; everything else is read as the attempt is made.
struct Attempt
{
    QUrl url;
    QByteArray method;
    std::optional<QByteArray> body;
    // The day whose zone offset goes into the X-TZ-Offset header; query leaves it empty, as a
    // question belongs to no single day.
    std::optional<QString> offsetDay;
    QString token;
};

// Built afresh for every attempt: the zone and the base URL are read now. The
// token goes only to an https base; the refusal counts as a failed attempt.
QCoro::Task<HttpResult> sendAttempt(const BackendContext* ctx, Attempt attempt, std::shared_ptr<bool> refused,
                                    CancelToken cancel)
{
    HttpRequest request;
    request.method = attempt.method;
    request.url = attempt.url;
    request.timeout = AIService::timeout;
    request.setHeader("content-type", "application/json");
    request.setHeader("x-client", "macos");
    request.setHeader("X-TZ-Offset", SyncService::timeZoneOffsetMinutes(*ctx->clock, attempt.offsetDay).toUtf8());
    request.setHeader("X-TZ", ctx->clock->timeZone().id());
    *refused = !ctx->isSecure();
    // The flag is written on every attempt, so perform sees the state of the last one: a base that
    // turns secure between attempts clears an earlier refusal.
    if (*refused) {
        RequestError e;
        e.kind = RequestError::Kind::Transport;
        e.description = u"Refusing to send token over plain HTTP"_s;
        co_return e;
    }
    request.setHeader("authorization", "Bearer " + attempt.token.toUtf8());
    // This attempt owns its copy of the body, so moving it out leaves the operation's copy whole
    // for a retry.
    request.body = std::move(attempt.body);
    co_return co_await ctx->send(*ctx, std::move(request), std::move(cancel));
}

// The base URL followed by the path as it stands, then the query's items.
std::optional<QUrl> makeUrl(const BackendContext& ctx, const QString& path,
                            const QList<std::pair<QString, QString>>& query)
{
    std::optional<QUrl> url = ctx.url(path);
    if (!url || query.isEmpty())
        return url;
    QStringList items;
    // Name and value are encoded separately, so a separator inside a value cannot split the query:
    // "a&b" is sent as "a%26b".
    for (const auto& [name, value] : query)
        items << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    url->setQuery(items.join(u'&'), QUrl::StrictMode);
    if (!url->isValid())
        return std::nullopt;
    return url;
}

// ---- what is sent and answered ----

// POST "/ai/query".
struct QueryRequest
{
    QString question;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("question", r.question);
    }
};

// The query's answer; its citations are read one by one as `QueryAnswer::Citation`.
struct QueryReply
{
    QString answer;
    // Kept as raw JSON so that decodeQueryAnswer can tell an absent list from an empty one and
    // give a reason of its own for an item that is not an object.
    std::optional<QJsonArray> citations;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("answer", r.answer);
        visit("citations", r.citations);
    }
};

// The day's summary; its stats are read as `DailySummary::Stats`.
struct DailySummaryReply
{
    QString narrative;
    QJsonObject stats;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("narrative", r.narrative);
        visit("stats", r.stats);
    }
};

// The range's narrative.
struct NarrativeReply
{
    QString narrative;
    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("narrative", r.narrative);
    }
};

// The body as the reply, or why it cannot be: not an object, or a member missing or of another type.
template <typename Reply> Expected<Reply, AIService::DecodeError> readReply(const QByteArray& body)
{
    const auto o = BackendAnswer::jsonObject(body);
    if (!o)
        return AIService::DecodeError{o.error().why};
    Reply reply;
    // An empty reason means the members were read; any other text becomes the decode error.
    if (QString why = JsonFields::readExplaining(reply, o.value()); !why.isEmpty())
        return AIService::DecodeError{why};
    return reply;
}

} // namespace

QString AIService::errorDescription(const BackendError& error)
{
    // The message is filled in last, so a "%1" inside the server's text stays as it is. Kinds
    // without a case here, such as Decoding and SessionEnded, show the message they carry.
    switch (error.kind) {
    case Kind::Status: return u"AI request failed (%1): %2"_s.arg(error.status).arg(error.message);
    case Kind::NoAuth: return u"Sign in required"_s;
    case Kind::InsecureTransport: return u"Refusing to send token over plain HTTP"_s;
    case Kind::BadUrl: return u"Invalid backend URL"_s;
    case Kind::Transport: return error.transport.description;
    default: return error.message;
    }
}

AIService::AIService(Dependencies deps) : m_deps(std::move(deps)) {}

AIService::~AIService()
{
    // perform holds its own reference to this token, so a suspended call can still see the
    // cancellation after the members are gone.
    m_closing->cancel();
}

QCoro::Task<AIService::Result<QByteArray>> AIService::perform(QString path, Query query, QByteArray method,
                                                              std::optional<QByteArray> body,
                                                              std::optional<QString> offsetDay,
                                                              CancelToken cancel) const
{
    // Taken now: nothing of the caller is needed once the request is out.
    const Dependencies deps = m_deps;
    const BackendContext* ctx = deps.backend;

    const std::optional<QUrl> url = makeUrl(*ctx, path, query);
    if (!url)
        co_return BackendError::of(Kind::BadUrl);
    // Read once for the whole call: retries send this same token, and it is compared with the
    // current one when the answer is in.
    const std::optional<QString> token = ctx->tokens ? ctx->tokens->currentAuthToken() : std::nullopt;
    if (!token)
        co_return BackendError::of(Kind::NoAuth);

    // The call ends when the caller cancels it or the service goes, whichever comes first.
    const CancelToken closing = m_closing;
    // A token of the call's own lets either side end it without cancelling the caller's token,
    // which may serve other work.
    const CancelToken ended = Cancellation::create();
    // Carries over a cancellation that came before the subscriptions below were made.
    if ((cancel && cancel->isCancelled()) || closing->isCancelled())
        ended->cancel();
    const Cancellation::Subscription onClose = closing->subscribe([ended] { ended->cancel(); });
    const Cancellation::Subscription onCancel =
        cancel ? cancel->subscribe([ended] { ended->cancel(); }) : Cancellation::Subscription();

    const Attempt attempt{*url, std::move(method), std::move(body), std::move(offsetDay), *token};
    // Shared ownership, because the operation moves into the retry loop while this coroutine still
    // reads the flag afterwards.
    auto refused = std::make_shared<bool>(false);
    RequestOperation operation = [ctx, attempt, refused, ended](qint64) {
        return sendAttempt(ctx, attempt, refused, ended);
    };
    const HttpResult result = co_await retryingRequest(*ctx, retryPolicy, std::move(operation), ended);

    // Checked before everything else, so a cancelled call neither triggers the session-expiry step
    // nor shows up as a network failure.
    if (!result && result.error().isCancelled())
        co_return BackendError::of(Kind::Cancelled);
    // The refusal arrived as a Transport error; the flag gives it back its own kind.
    if (!result && *refused)
        co_return BackendError::of(Kind::InsecureTransport);
    // Without a response the status is 0, which matches no HTTP status tested below.
    const int status = result ? result->status : 0;
    if (status == 401) {
        // Comes before the session comparison, so a late 401 is still reported, with the token
        // that was actually sent rather than the current one.
        if (deps.handleUnauthorized)
            deps.handleUnauthorized(*token);
        co_return BackendError::failed(401, errorBodyMessage(result->body));
    }
    // An answer for a session that ended while it was out (a sign-out, another
    // account) is not the present user's to see.
    if (ctx->tokens->currentAuthToken() != token)
        co_return BackendError::of(Kind::SessionEnded, 0, u"The session ended before the answer came."_s);
    // Placed after the session check, so a network failure for a session that has ended is
    // reported as SessionEnded.
    if (!result)
        co_return BackendError::transportFailure(result.error());
    // Nothing but 200 counts as success; a 204, for instance, is a failure here.
    if (status != 200)
        co_return BackendError::failed(status, errorBodyMessage(result->body));
    co_return result->body;
}

QCoro::Task<AIService::Result<AIService::QueryAnswer>> AIService::query(QString question, CancelToken cancel) const
{
    const QByteArray body = QJsonDocument(JsonFields::toObject(QueryRequest{question})).toJson(QJsonDocument::Compact);
    co_return decoded(
        co_await perform(u"/ai/query"_s, Query(), QByteArray("POST"), body, std::nullopt, std::move(cancel)),
        &decodeQueryAnswer);
}

QCoro::Task<AIService::Result<AIService::DailySummary>> AIService::dailySummary(QString day, CancelToken cancel) const
{
    // The day is used twice: as the query's date and, as the offset day, for the zone header.
    const Query query{{u"date"_s, day}};
    co_return decoded(
        co_await perform(u"/ai/summary/daily"_s, query, QByteArray("GET"), std::nullopt, day, std::move(cancel)),
        &decodeDailySummary);
}

QCoro::Task<AIService::Result<QString>> AIService::narrative(QString from, QString to, CancelToken cancel) const
{
    // The first day also sets the offset header, even if the zone's offset changes before `to`.
    const Query query{{u"from"_s, from}, {u"to"_s, to}};
    co_return decoded(
        co_await perform(u"/ai/reports/narrative"_s, query, QByteArray("GET"), std::nullopt, from, std::move(cancel)),
        &decodeNarrative);
}

Expected<AIService::DailySummary, AIService::DecodeError> AIService::decodeDailySummary(const QByteArray& body)
{
    const auto reply = readReply<DailySummaryReply>(body);
    if (!reply)
        return reply.error();
    DailySummary summary;
    summary.narrative = reply->narrative;
    // The second of two stages: the outer object has been read, and now its stats are checked, so
    // a bad stat fails the whole summary.
    if (QString why = JsonFields::readExplaining(summary.stats, reply->stats); !why.isEmpty())
        return DecodeError{why};
    return summary;
}

Expected<AIService::QueryAnswer, AIService::DecodeError> AIService::decodeQueryAnswer(const QByteArray& body)
{
    const auto reply = readReply<QueryReply>(body);
    if (!reply)
        return reply.error();
    QueryAnswer answer;
    answer.answer = reply->answer;
    if (!reply->citations)
        return answer;
    // Engages the list before the loop: "citations": [] gives an empty list, while an absent
    // member returned above with none.
    answer.citations.emplace();
    for (const QJsonValue& item : *reply->citations) {
        // One unusable citation fails the whole answer; no shortened list is returned.
        if (!item.isObject())
            return DecodeError{u"\"citations[]\" is not an object"_s};
        QueryAnswer::Citation citation;
        if (QString why = JsonFields::readExplaining(citation, item.toObject()); !why.isEmpty())
            return DecodeError{why};
        answer.citations->append(citation);
    }
    return answer;
}

Expected<QString, AIService::DecodeError> AIService::decodeNarrative(const QByteArray& body)
{
    const auto reply = readReply<NarrativeReply>(body);
    if (!reply)
        return reply.error();
    return reply->narrative;
}
