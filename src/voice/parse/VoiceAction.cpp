#include "voice/parse/VoiceAction.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<VoiceAction, QStringView>, 5> raws{{
    {VoiceAction::None, u"none"},
    {VoiceAction::Start, u"start"},
    {VoiceAction::Switch, u"switch"},
    {VoiceAction::Stop, u"stop"},
    {VoiceAction::Done, u"done"},
}};

} // namespace

QString rawValue(VoiceAction action)
{
    for (const auto& [value, raw] : raws) {
        if (value == action)
            return raw.toString();
    }
    return raws.front().second.toString();
}

VoiceAction voiceActionFrom(QStringView raw)
{
    for (const auto& [value, text] : raws) {
        if (text == raw)
            return value;
    }
    return VoiceAction::None;
}
