// An operation as JSON: one object per row, and the array of them that the files
// of earlier versions held, head of the queue first. Bodies are Base64 of the
// exact bytes to send; "serverFailingSince" is seconds since 2001-01-01 00:00:00 UTC.
#include "store/SyncOutbox.h"

#include "platform/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOutbox)

namespace {

// A row naming a negative count of failures was not written by us.
std::optional<SyncOutbox::Op> opFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    auto op = JsonFields::read<SyncOutbox::Op>(value.toObject());
    if (op && op->serverFailures < 0)
        return std::nullopt;
    return op;
}

} // namespace

QByteArray SyncOutbox::encodeOp(const Op& op)
{
    QByteArray out;
    out.reserve(200 + (op.body ? op.body->size() * 4 / 3 + 4 : 0));
    JsonFields::write(op, out);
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
    JsonFields::writeArray(ops, out);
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
