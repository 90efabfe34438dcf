#include "voice/parse/SpokenCommands.h"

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
