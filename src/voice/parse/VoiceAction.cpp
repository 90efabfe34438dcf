#include "voice/parse/VoiceAction.h"

#include <iterator>

namespace {

// True for each action the enum names, by a switch that needs a case for each: a
// new action then fails the check below until `voiceActions` lists it.
constexpr bool named(VoiceAction action)
{
    switch (action) {
    case VoiceAction::None:
    case VoiceAction::Start:
    case VoiceAction::Switch:
    case VoiceAction::Stop:
    case VoiceAction::Done: return true;
    }
    return false;
}

constexpr bool listedInOrder()
{
    for (std::size_t i = 0; i < std::size(voiceActions); ++i) {
        if (voiceActions[i] != VoiceAction(i))
            return false;
    }
    return !named(VoiceAction(std::size(voiceActions)));
}
static_assert(listedInOrder(), "every action in `voiceActions`, in the enum's order");

// in the order of `VoiceAction`
constexpr QStringView raws[] = {u"none", u"start", u"switch", u"stop", u"done"};
static_assert(std::size(raws) == std::size(voiceActions), "each action's wire text");

} // namespace

QString rawValue(VoiceAction action)
{
    const auto index = std::size_t(action);
    return (index < std::size(raws) ? raws[index] : raws[0]).toString();
}

VoiceAction voiceActionFrom(QStringView raw)
{
    for (const VoiceAction action : voiceActions) {
        if (raws[std::size_t(action)] == raw)
            return action;
    }
    return VoiceAction::None;
}
