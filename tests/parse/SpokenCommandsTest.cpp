#include "voice/parse/SpokenCommands.h"
#include "voice/parse/LocalVoiceParser.h"

#include <gtest/gtest.h>

// What the recognizer is told a user says: a pattern that needs words after it
// begins a command naming a task and is never a whole utterance, while one said
// alone stays one.
TEST(SpokenCommands, PatternsThatNeedWordsAfterThemTakeATitle)
{
    const QStringList commands = spokenCommands();
    for (const char* whole : {"stop", "pause", "done", "take a break", "done for today", "that's it for today",
                              "pause the timer", "pause timer", "unpause the timer"})
        EXPECT_TRUE(commands.contains(QLatin1String(whole))) << whole;
    for (const char* open : {"done the", "done with", "back to", "finish", "complete", "create"}) {
        EXPECT_FALSE(commands.contains(QLatin1String(open))) << open;
        EXPECT_TRUE(commands.contains(QLatin1String(open) + QLatin1String(" {}"))) << open;
    }
}

// Each command has patterns and sample phrases, and the recognizer is told the
// samples: a command added without them would be heard as something else.
TEST(SpokenCommands, EveryCommandHasWordsTheRecognizerIsTold)
{
    using P = LocalVoiceParser;
    const QStringList commands = spokenCommands();
    for (const VoiceAction action : voiceActions) {
        const std::string name = rawValue(action).toStdString();
        if (action == VoiceAction::None) {
            EXPECT_TRUE(P::patterns(action).isEmpty());
            EXPECT_TRUE(P::samplePhrases(action).isEmpty());
            continue;
        }
        EXPECT_FALSE(P::patterns(action).isEmpty()) << name;
        EXPECT_FALSE(P::samplePhrases(action).isEmpty()) << name;
        for (const QString& sample : P::samplePhrases(action))
            EXPECT_TRUE(commands.contains(sample)) << name << ": " << sample.toStdString();
    }
}
