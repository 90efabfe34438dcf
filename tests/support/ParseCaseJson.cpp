/*
 * Turns JSON objects into parser inputs and results, and results back into JSON. Both readers
 * check members one after another through small helpers and stop at the first that does not fit,
 * leaving a message for the caller and returning nothing, so a partly filled value never gets out.
 * The writer produces the same keys that the result reader expects, with null for an absent
 * optional.
 */
#include "ParseCaseJson.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace ParseCaseJson {

namespace {

// Returns false in every case, so that a helper can report and give up in one statement. The
// message is dropped when `error` is null.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// With `required` false, a missing member leaves `out` as it was and counts as success. An
// explicit null is not a missing member and fails either way.
bool readString(const QJsonObject& o, const QString& key, QString* out, QString* error, bool required = true)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() && !required)
        return true;
    if (!v.isString())
        return fail(error, u"\"%1\" must be a string"_s.arg(key));
    *out = v.toString();
    return true;
}

bool readOptionalString(const QJsonObject& o, const QString& key, std::optional<QString>* out, QString* error)
{
    const QJsonValue v = o.value(key);
    // Missing and null mean the same here, and both clear whatever `out` held before.
    if (v.isNull() || v.isUndefined()) {
        out->reset();
        return true;
    }
    if (!v.isString())
        return fail(error, u"\"%1\" must be a string or null"_s.arg(key));
    *out = v.toString();
    return true;
}

} // namespace

std::optional<Input> readInput(const QJsonObject& object, QString* error)
{
    Input input;
    if (!readString(object, u"transcript"_s, &input.transcript, error)
        || !readString(object, u"vocabulary"_s, &input.vocabulary, error, false))
        return std::nullopt;
    // A missing list reads as an empty one, since toArray gives an empty array for an undefined
    // value; a null is refused.
    const QJsonValue tasks = object.value(u"tasks"_s);
    if (!tasks.isUndefined() && !tasks.isArray()) {
        fail(error, u"\"tasks\" must be an array"_s);
        return std::nullopt;
    }
    const QJsonArray list = tasks.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject t = list.at(i).toObject();
        LocalVoiceParser::TaskInfo info;
        const QJsonValue position = t.value(u"position"_s);
        const QJsonValue active = t.value(u"isActive"_s);
        // Collects the helper's message apart from `error`, so that the task's index, counted from
        // 0, can be put in front of it.
        QString why;
        // An element that is no object stops at the first test, before a helper has written to
        // `why`; the empty `why` then selects the "must be an object" message.
        if (!list.at(i).isObject() || !readString(t, u"id"_s, &info.id, &why)
            || !readString(t, u"title"_s, &info.title, &why)) {
            fail(error, u"task %1: %2"_s.arg(i).arg(why.isEmpty() ? u"must be an object"_s : why));
            return std::nullopt;
        }
        // JSON has one number type, so whole numbers are told by their floor: 3.0 equals its floor
        // and passes, while 2.5 has the floor 2 and is refused. A missing position fails the
        // isDouble test.
        if (!position.isDouble() || position.toDouble() != std::floor(position.toDouble())) {
            fail(error, u"task %1: \"position\" must be an integer"_s.arg(i));
            return std::nullopt;
        }
        if (!active.isBool()) {
            fail(error, u"task %1: \"isActive\" must be true or false"_s.arg(i));
            return std::nullopt;
        }
        info.position = position.toInteger();
        info.isActive = active.toBool();
        const QJsonValue ranLast = t.value(u"ranLast"_s);
        if (!ranLast.isUndefined() && !ranLast.isBool()) {
            fail(error, u"task %1: \"ranLast\" must be true or false"_s.arg(i));
            return std::nullopt;
        }
        // Unlike `isActive`, this member may be left out, and an undefined value converts to
        // false.
        info.ranLast = ranLast.toBool();
        input.tasks.append(info);
    }
    return input;
}

std::optional<LocalVoiceParser::ParseResult> readResult(const QJsonObject& object, QString* error)
{
    LocalVoiceParser::ParseResult result;
    QString action;
    if (!readString(object, u"action"_s, &action, error)
        || !readOptionalString(object, u"taskId"_s, &result.taskId, error)
        || !readString(object, u"taskTitle"_s, &result.taskTitle, error)
        || !readOptionalString(object, u"reason"_s, &result.reason, error)
        || !readString(object, u"method"_s, &result.method, error))
        return std::nullopt;
    result.action = voiceActionFrom(action);
    // None doubles as the sign of an unknown word, so it cannot be read as a result's action.
    if (result.action == VoiceAction::None) {
        fail(error, u"\"action\" must be \"start\", \"switch\", \"stop\" or \"done\""_s);
        return std::nullopt;
    }
    if (!object.value(u"confidence"_s).isDouble()) {
        fail(error, u"\"confidence\" must be a number"_s);
        return std::nullopt;
    }
    result.confidence = object.value(u"confidence"_s).toDouble();
    return result;
}

QJsonObject toJson(const LocalVoiceParser::ParseResult& result)
{
    // Writes an absent value as an explicit null rather than leaving the key out, so the object
    // always has the same six keys.
    auto optional = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    return {
        {u"action"_s, rawValue(result.action)}, {u"taskId"_s, optional(result.taskId)},
        {u"taskTitle"_s, result.taskTitle},     {u"reason"_s, optional(result.reason)},
        {u"confidence"_s, result.confidence},   {u"method"_s, result.method},
    };
}

} // namespace ParseCaseJson
