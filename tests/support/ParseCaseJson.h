#pragma once

#include "voice/parse/LocalVoiceParser.h"

#include <QJsonObject>

#include <optional>

// The JSON form of a parse case, as the parse_cases tool reads and writes it:
// in  {"transcript": str, "tasks": [{"id","title","position","isActive"}], "vocabulary": str}
// out {"action","taskId","taskTitle","reason","confidence","method"} (absent values as null)
namespace ParseCaseJson {

struct Input
{
    QString transcript;
    QList<LocalVoiceParser::TaskInfo> tasks;
    QString vocabulary;
};

// Nothing, with the reason in `error`, when a member is missing or of the wrong type.
std::optional<Input> readInput(const QJsonObject& object, QString* error);
std::optional<LocalVoiceParser::ParseResult> readResult(const QJsonObject& object, QString* error);

QJsonObject toJson(const LocalVoiceParser::ParseResult& result);

} // namespace ParseCaseJson
