#pragma once

#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/VoiceParseService.h"

// What deciding one command yields: the intent to apply, and who decided it how.
struct IntentResolution
{
    VoiceParseService::VoiceIntent intent;
    bool resolvedLocally = false;
    bool llmFallback = false;
    QString method;
    double confidence = 0; // always the on-device parser's
    friend bool operator==(const IntentResolution&, const IntentResolution&) = default;
};

namespace IntentRules {

constexpr double confidenceThreshold = 0.85; // an on-device answer at or above it decides alone
constexpr double localOnlyFloor = 0.5;       // a "start" at or above it stands without the backend

VoiceParseService::VoiceIntent localIntent(const LocalVoiceParser::ParseResult& local);
VoiceParseService::VoiceIntent noneIntent(const QString& transcript);
VoiceParseService::VoiceIntent floorIntent(const LocalVoiceParser::ParseResult& local, const QString& transcript);
// Lower-cased, split at everything not a letter, mark or number, joined with one space.
QString normalizedForCompare(const QString& text);

} // namespace IntentRules
