#include "store/SyncService.h"

#include "net/BackendContext.h"
#include "net/RetryingRequest.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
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

template <typename Record>
bool readArray(const QJsonObject& object, const char* key, QList<Record>& out, QString* error)
{
    const QJsonValue v = object.value(QLatin1String(key));
    std::optional<QList<Record>> records;
    if (v.isArray())
        records = fromJsonArray<Record>(v.toArray());
    if (!records) {
        if (error)
            *error = QStringLiteral("\"%1\" is missing or does not decode").arg(QLatin1String(key));
        return false;
    }
    out = std::move(*records);
    return true;
}

// Absent or null reads as none; any other type than text fails.
bool readOptionalString(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readString(const QJsonObject& object, const QString& key, QString& out)
{
    const QJsonValue v = object.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

struct DecodedPull
{
    std::optional<SyncPullResponse> response;
    QString error;
};

// A whole answer is megabytes of records: decoded on another thread.
QFuture<DecodedPull> decodeElsewhere(QThreadPool* pool, const QByteArray& body)
{
    return runOnPool(pool, [body] {
        DecodedPull d;
        d.response = SyncPullResponse::fromJson(body, &d.error);
        return d;
    });
}

} // namespace

std::optional<ServerDictEntry> serverDictEntryFromJson(const QJsonObject& object)
{
    ServerDictEntry e;
    if (!readString(object, QStringLiteral("id"), e.id) || !readOptionalString(object, QStringLiteral("tagId"), e.tagId)
        || !readString(object, QStringLiteral("term"), e.term) || !readString(object, QStringLiteral("hint"), e.hint)
        || !readString(object, QStringLiteral("createdAt"), e.createdAt)
        || !readString(object, QStringLiteral("updatedAt"), e.updatedAt))
        return std::nullopt;
    return e;
}

std::optional<SyncPullResponse> SyncPullResponse::fromJson(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("the answer is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    SyncPullResponse r;
    if (!readArray(object, "tasks", r.tasks, error) || !readArray(object, "timeEntries", r.timeEntries, error)
        || !readArray(object, "switchLogs", r.switchLogs, error) || !readArray(object, "tags", r.tags, error))
        return std::nullopt;

    const QJsonValue dictionaries = object.value(QLatin1String("dictionaries"));
    if (dictionaries.isArray()) {
        QList<ServerDictEntry> entries;
        for (const QJsonValue& v : dictionaries.toArray()) {
            auto entry = v.isObject() ? serverDictEntryFromJson(v.toObject()) : std::nullopt;
            if (!entry) {
                if (error)
                    *error = QStringLiteral("\"dictionaries\" does not decode");
                return std::nullopt;
            }
            entries.append(std::move(*entry));
        }
        r.dictionaries = std::move(entries);
    } else if (!dictionaries.isUndefined() && !dictionaries.isNull()) {
        if (error)
            *error = QStringLiteral("\"dictionaries\" is not an array");
        return std::nullopt;
    }

    if (!readOptionalString(object, QStringLiteral("earliestDate"), r.earliestDate)) {
        if (error)
            *error = QStringLiteral("\"earliestDate\" is not text");
        return std::nullopt;
    }
    return r;
}

QCoro::Task<PullResult> SyncService::pull(std::optional<QString> query, std::optional<QString> offsetDay,
                                          std::chrono::seconds timeout, CancelToken cancel)
{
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
        if (self)
            handleUnauthorized(token);
        co_return BackendError::of(BackendError::Kind::NoAuth);
    }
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
        if (const auto day = parseDayKey(*dayKey))
            instant = QDateTime::fromMSecsSinceEpoch(startOfDayMs(*day, zone), QTimeZone::utc());
    }
    const int seconds = zone.offsetFromUtc(instant);
    return QString::number(-seconds / 60);
}

void SyncService::handleUnauthorized(const std::optional<QString>& sentToken)
{
    const BackendContext& ctx = *m_deps.backend;
    const std::optional<QString> stored = ctx.tokens->currentAuthToken();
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
