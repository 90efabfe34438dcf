/*
 * Rebuilds a queued operation from JSON, adding a range check after the fields are read.
 */
#include "store/OutboxOp.h"

std::optional<OutboxOp> OutboxOp::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    auto op = JsonFields::read<OutboxOp>(value.toObject());
    if (op && op->serverFailures < 0)
        return std::nullopt;
    return op;
}
