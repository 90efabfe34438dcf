// An operation as JSON: one object per row, and the array of them that the files
// of earlier versions held, head of the queue first. Bodies are Base64 of the
// exact bytes to send; "serverFailingSince" is seconds since 2001-01-01 00:00:00 UTC.
#include "store/SyncOutbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimeZone>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

namespace {

constexpr qint64 referenceEpochMs = 978307200000; // 2001-01-01T00:00:00Z

void appendString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (u < 0x20) {
            out.append("\\u00").append(hex[u >> 4]).append(hex[u & 15]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

void appendOp(QByteArray& out, const SyncOutbox::Op& op)
{
    out.append("{\"id\":");
    appendString(out, op.id);
    out.append(",\"method\":");
    appendString(out, op.method);
    out.append(",\"path\":");
    appendString(out, op.path);
    if (op.body)
        out.append(",\"body\":\"").append(op.body->toBase64()).append('"');
    out.append(",\"entityId\":");
    appendString(out, op.entityId);
    out.append(",\"createdAt\":");
    appendString(out, op.createdAt);
    out.append(",\"serverFailures\":").append(QByteArray::number(op.serverFailures));
    if (op.serverFailingSince) {
        const qint64 ms = op.serverFailingSince->toMSecsSinceEpoch() - referenceEpochMs;
        out.append(",\"serverFailingSince\":").append(QByteArray::number(double(ms) / 1000.0, 'f', 3));
    }
    out.append(",\"droppedTag\":").append(op.droppedTag ? "true" : "false");
    out.append('}');
}

std::optional<QString> requiredString(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Optional keys: missing or null means absent; any other wrong type makes the operation unreadable.
std::optional<SyncOutbox::Op> opFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    SyncOutbox::Op op;
    const auto id = requiredString(o, QLatin1StringView("id"));
    const auto method = requiredString(o, QLatin1StringView("method"));
    const auto path = requiredString(o, QLatin1StringView("path"));
    const auto entityId = requiredString(o, QLatin1StringView("entityId"));
    const auto createdAt = requiredString(o, QLatin1StringView("createdAt"));
    if (!id || !method || !path || !entityId || !createdAt)
        return std::nullopt;
    op.id = *id;
    op.method = *method;
    op.path = *path;
    op.entityId = *entityId;
    op.createdAt = *createdAt;

    const QJsonValue body = o.value(QLatin1StringView("body"));
    if (body.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(body.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        op.body = std::move(decoded.decoded);
    } else if (!body.isUndefined() && !body.isNull()) {
        return std::nullopt;
    }

    const QJsonValue failures = o.value(QLatin1StringView("serverFailures"));
    if (failures.isDouble()) {
        const double n = failures.toDouble();
        if (n != std::floor(n) || n < 0 || n > 9.0e15)
            return std::nullopt;
        op.serverFailures = qint64(n);
    } else if (!failures.isUndefined() && !failures.isNull()) {
        return std::nullopt;
    }

    const QJsonValue since = o.value(QLatin1StringView("serverFailingSince"));
    if (since.isDouble()) {
        const double secs = since.toDouble();
        if (!std::isfinite(secs) || std::abs(secs) > 1.0e11)
            return std::nullopt;
        op.serverFailingSince = QDateTime::fromMSecsSinceEpoch(referenceEpochMs + std::llround(secs * 1000.0), QTimeZone::utc());
    } else if (!since.isUndefined() && !since.isNull()) {
        return std::nullopt;
    }

    const QJsonValue dropped = o.value(QLatin1StringView("droppedTag"));
    if (dropped.isBool())
        op.droppedTag = dropped.toBool();
    else if (!dropped.isUndefined() && !dropped.isNull())
        return std::nullopt;
    return op;
}

} // namespace

QByteArray SyncOutbox::encodeOp(const Op& op)
{
    QByteArray out;
    out.reserve(200 + (op.body ? op.body->size() * 4 / 3 + 4 : 0));
    appendOp(out, op);
    return out;
}

std::optional<SyncOutbox::Op> SyncOutbox::decodeOp(QByteArrayView json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()));
    return doc.isObject() ? opFromJson(doc.object()) : std::nullopt;
}

QByteArray SyncOutbox::encode(const QList<Op>& ops)
{
    QByteArray out;
    qsizetype estimate = 2;
    for (const Op& op : ops)
        estimate += 200 + (op.body ? op.body->size() * 4 / 3 + 4 : 0);
    out.reserve(estimate);
    out.append('[');
    for (qsizetype i = 0; i < ops.size(); ++i) {
        if (i)
            out.append(',');
        appendOp(out, ops[i]);
    }
    out.append(']');
    return out;
}

SyncOutbox::Decoded SyncOutbox::decode(const QByteArray& bytes)
{
    Decoded result;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isArray()) {
        result.damaged = true;
        qCWarning(lcOutbox) << "the outbox file is not a JSON array:" << error.errorString();
        return result;
    }
    const QJsonArray array = doc.array();
    result.ops.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (auto op = opFromJson(array.at(i))) {
            result.ops.append(std::move(*op));
        } else {
            ++result.unreadable;
            qCWarning(lcOutbox) << "skipping unreadable outbox operation at position" << i;
        }
    }
    result.damaged = result.unreadable > 0;
    return result;
}
