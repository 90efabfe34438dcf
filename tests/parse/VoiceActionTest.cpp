#include "voice/parse/VoiceAction.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The backend's parser, the voice records and their upload read these texts.
TEST(VoiceAction, RawValuesAreTheWireTexts)
{
    const std::pair<VoiceAction, QString> cases[] = {
        {VoiceAction::None, u"none"_s}, {VoiceAction::Start, u"start"_s}, {VoiceAction::Switch, u"switch"_s},
        {VoiceAction::Stop, u"stop"_s}, {VoiceAction::Done, u"done"_s},
    };
    static_assert(std::extent_v<decltype(cases)> == std::size(voiceActions), "a new action's wire text belongs here");
    for (const auto& [action, text] : cases) {
        EXPECT_EQ(rawValue(action), text);
        EXPECT_EQ(voiceActionFrom(text), action) << text.toStdString();
    }
}

// An action the parser names that the app does not know is none, and says so.
TEST(VoiceAction, AnyOtherTextIsNone)
{
    for (const QString& text :
         {u"pause"_s, u"Start"_s, u"STOP"_s, u" switch"_s, u"done "_s, u"unknown"_s, u"resume"_s, QString()}) {
        const VoiceAction action = voiceActionFrom(text);
        EXPECT_EQ(action, VoiceAction::None) << '"' << text.toStdString() << '"';
        EXPECT_EQ(rawValue(action), u"none"_s) << '"' << text.toStdString() << '"';
    }
}

} // namespace
