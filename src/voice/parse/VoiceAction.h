#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <iterator>
#include <span>

// What a voice command does. The raw value is its text on the wire: in the backend
// parser's answer, in the voice records and in their upload.
//
// A new action does not compile until every table by action has its row: the
// switches over it have no default and the build makes a missing case an error.
enum class VoiceAction { None, Start, Switch, Stop, Done };

// Every action, in the enum's order.
inline constexpr VoiceAction voiceActions[] = {VoiceAction::None, VoiceAction::Start, VoiceAction::Switch,
                                               VoiceAction::Stop, VoiceAction::Done};

// Whether `order` holds each command (every action but None) once.
constexpr bool namesEveryCommandOnce(std::span<const VoiceAction> order)
{
    for (const VoiceAction action : voiceActions) {
        const auto times = std::count(order.begin(), order.end(), action);
        if (times != (action == VoiceAction::None ? 0 : 1))
            return false;
    }
    return order.size() + 1 == std::size(voiceActions);
}

// "none", "start", "switch", "stop" or "done".
QString rawValue(VoiceAction action);
// The action whose raw value is exactly `raw` (letter case included); None for any
// other text.
VoiceAction voiceActionFrom(QStringView raw);
