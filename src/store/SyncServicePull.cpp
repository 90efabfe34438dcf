/*
 * Fetches the server's records with one authorized GET and turns the answer into typed records or
 * a `BackendError`. `pull` runs its checks first, then waits for the request, and hands a 200 body
 * to a pool thread where `SyncPullResponse::fromJson` decodes it. A 401 goes to
 * `handleUnauthorized`, which ends the stored session only if it is still the one that was
 * refused. `pullRange` is the same path with a day range and a longer timeout.
 */
#include "store/SyncService.h"

#include "net/BackendContext.h"
#include "net/RetryingRequest.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/NotificationCenter.h"
#include "store/DateUtils.h"
#include "store/PoolWork.h"

#include <QCoro/QCoroFuture>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

// Without a `response`, `error` holds the reason; `pull` passes it on in the Decoding error.
struct DecodedPull
{
    std::optional<SyncPullResponse> response;
    QString error;
};

// A whole answer is megabytes of records: decoded on another thread.
QFuture<DecodedPull> decodeElsewhere(QThreadPool* pool, const QByteArray& body)
{
    // The body is captured by value, so the worker keeps the bytes alive after the caller has
    // moved on.
    return runOnPool(pool, [body] {
        DecodedPull d;
        d.response = SyncPullResponse::fromJson(body, &d.error);
        return d;
    });
}

} // namespace

std::optional<SyncPullResponse> SyncPullResponse::fromJson(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // A failed parse and valid JSON of another shape both end here: "{" reports the parser's
    // error, while "[]" parses well and gets the fixed text.
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("the answer is not a JSON object");
        return std::nullopt;
    }
    SyncPullResponse r;
    QString failedKey;
    // One field that does not decode rejects the whole answer, so a partly filled response is
    // never returned.
    if (!JsonFields::readInto(r, doc.object(), &failedKey)) {
        if (error)
            *error = QStringLiteral("\"%1\" is missing or does not decode").arg(failedKey);
        return std::nullopt;
    }
    return r;
}

QCoro::Task<PullResult> SyncService::pull(std::optional<QString> query, std::optional<QString> offsetDay,
                                          std::chrono::seconds timeout, CancelToken cancel)
{
    // Turns null if the service is destroyed while the request is awaited; the 401 branch checks
    // it before calling a member.
    QPointer<SyncService> self(this);
    const BackendContext& ctx = *m_deps.backend;
    const std::optional<QString> token = ctx.tokens->currentAuthToken();
    if (!token)
        co_return BackendError::of(BackendError::Kind::NoAuth);

    QString path = QStringLiteral("/sync/pull");
    if (query)
        path += u'?' + *query;
    const auto url = ctx.url(path);
    if (!url)
        co_return BackendError::of(BackendError::Kind::BadUrl);
    // over any other scheme the token never leaves the machine
    if (!ctx.isSecure())
        co_return BackendError::of(BackendError::Kind::NoAuth);

    HttpRequest request;
    request.method = "GET";
    request.url = *url;
    request.timeout = timeout;
    request.setHeader("authorization", "Bearer " + token->toUtf8());
    request.setHeader("x-client", "macos");
    request.setHeader("X-TZ-Offset", timeZoneOffsetMinutes(offsetDay).toUtf8());
    request.setHeader("X-TZ", ctx.clock->timeZone().id());

    const HttpResult result = co_await retryingRequest(ctx, RetryPolicy{2, 500, 8000}, request, cancel);
    if (!result)
        co_return BackendError::transportFailure(result.error());
    const HttpResponse& answer = result.value();
    if (answer.status == 401) {
        // Passes the token this request carried, not the one stored now, so a late 401 cannot end
        // a newer session.
        if (self)
            handleUnauthorized(token);
        co_return BackendError::of(BackendError::Kind::NoAuth);
    }
    // Another success code, such as 204, is an error here too and keeps its number.
    if (answer.status != 200)
        co_return BackendError::of(BackendError::Kind::Status, answer.status);
    QFuture<DecodedPull> decoding = decodeElsewhere(m_deps.workers, answer.body);
    DecodedPull decoded = co_await decoding; // its lists are shared, not copied
    if (!decoded.response)
        co_return BackendError::of(BackendError::Kind::Decoding, 0, decoded.error);
    co_return std::move(*decoded.response);
}

QCoro::Task<PullResult> SyncService::pullRange(QString from, QString to, CancelToken cancel)
{
    co_return co_await pull(QStringLiteral("from=") + from + QStringLiteral("&to=") + to, from, 30s, cancel);
}

QString SyncService::timeZoneOffsetMinutes(const std::optional<QString>& dayKey) const
{
    return timeZoneOffsetMinutes(*m_deps.backend->clock, dayKey);
}

QString SyncService::timeZoneOffsetMinutes(const Clock& clock, const std::optional<QString>& dayKey)
{
    const QTimeZone zone = clock.timeZone();
    QDateTime instant = clock.now();
    if (dayKey) {
        // A key that does not parse leaves `instant` at the clock's present time.
        if (const auto day = parseDayKey(*dayKey))
            instant = QDateTime::fromMSecsSinceEpoch(startOfDayMs(*day, zone), QTimeZone::utc());
    }
    const int seconds = zone.offsetFromUtc(instant);
    // Qt counts seconds east of UTC and the header wants the opposite sign in minutes: UTC+05:30
    // is 19800 s and gives "-330".
    return QString::number(-seconds / 60);
}

void SyncService::handleUnauthorized(const std::optional<QString>& sentToken)
{
    const BackendContext& ctx = *m_deps.backend;
    const std::optional<QString> stored = ctx.tokens->currentAuthToken();
    // When two requests are refused with one token, the second finds none stored once the first
    // has deleted it, and posts nothing.
    if (!stored)
        return;
    if (sentToken && *sentToken != *stored)
        return; // the user signed in again meanwhile: that session stays
    ctx.tokens->keychainDelete(TokenStore::tokenAccount);
    if (ctx.notifications) {
        ctx.notifications->post(QString::fromLatin1(NotificationCenter::SessionExpired));
        ctx.notifications->post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    }
}
