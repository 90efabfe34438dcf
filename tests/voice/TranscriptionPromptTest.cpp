/*
 * Pins the text built from a speaker's role, project, recent task titles and vocabulary, and how
 * it is kept within 900 characters. Each source that has something to say gives one sentence, in a
 * fixed order with the vocabulary last. When the whole is too long, sentences go from the front,
 * so the vocabulary survives longest; if it is still too long by itself, its end is cut.
 */
#include "voice/TranscriptionPrompt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TranscriptionPrompt, SentencesInOrderFromTheirSources)
{
    TranscriptionPromptSources s;
    s.role = u"engineer"_s;
    s.projectName = u"Atlas"_s;
    s.taskTitles = {u"Fix login"_s, u"Email"_s};
    s.terms = {u"Kubernetes"_s, u"Postgres"_s};
    EXPECT_EQ(TranscriptionPrompt::build(s),
              u"The speaker is a software engineer. They are working on a project called Atlas. "
              "Recent task titles: Fix login; Email. Vocabulary they often use: Kubernetes, Postgres."_s);
}

TEST(TranscriptionPrompt, RolesAndProjectNames)
{
    struct Case
    {
        QString role;
        std::optional<QString> project;
        QString prompt;
    };
    // Roles match by exact case, so "Engineer" gives no sentence, and neither does "other". A
    // project name of blanks alone counts as none, but a real name is not trimmed: the two leading
    // spaces of "  Atlas" follow the sentence's own space.
    const QList<Case> cases{
        {u"other"_s, std::nullopt, {}},
        {u"Engineer"_s, std::nullopt, {}},
        {u"founder"_s, std::nullopt, u"The speaker is a startup founder."_s},
        {u"consultant"_s, std::nullopt, u"The speaker is a consultant or freelancer."_s},
        {{}, u"  \t "_s, {}},
        {{}, u"  Atlas"_s, u"They are working on a project called   Atlas."_s},
    };
    for (const Case& c : cases) {
        TranscriptionPromptSources s;
        s.role = c.role;
        s.projectName = c.project;
        EXPECT_EQ(TranscriptionPrompt::build(s), c.prompt) << c.role.toStdString();
    }
}

TEST(TranscriptionPrompt, OnlyTheFirstEightTitles)
{
    TranscriptionPromptSources s;
    for (int i = 1; i <= 12; ++i)
        s.taskTitles << u"T%1"_s.arg(i);
    EXPECT_EQ(TranscriptionPrompt::build(s), u"Recent task titles: T1; T2; T3; T4; T5; T6; T7; T8."_s);
}

TEST(TranscriptionPrompt, LimitCountsCharactersAsTheUserSeesThem)
{
    // Tells the two ways of counting apart: 27 characters of prefix and 873 families make 900
    // characters but 7011 UTF-16 units.
    const QString family = u"👨‍👩‍👧"_s; // one character of 8 UTF-16 units
    const QString prefix = u"Vocabulary they often use: "_s;
    struct Case
    {
        const char* what;
        QString term;
        qsizetype characters;
        bool endsWithStop;
    };
    const QList<Case> cases{
        // exactly 900: sent whole
        {"exactly the limit", QString(900 - prefix.size() - 1, u'a'), 900, true},
        // 1,000 characters of vocabulary: cut to 900, the full stop lost
        {"over the limit", QString(1000, u'a'), 900, false},
        // clusters are never split, though they are many units each
        {"clusters", family.repeated(1000), 900, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TranscriptionPromptSources s;
        s.role = u"engineer"_s;
        s.projectName = u"Atlas"_s;
        s.taskTitles = {u"Email"_s};
        s.terms = {c.term};
        const QString prompt = TranscriptionPrompt::build(s);
        EXPECT_EQ(TranscriptionPrompt::characterCount(prompt), c.characters);
        EXPECT_TRUE(prompt.startsWith(prefix)); // role, project and titles dropped first
        EXPECT_EQ(prompt.endsWith(u'.'), c.endsWithStop);
        // The count alone would miss a split cluster, because a broken piece at the end still
        // counts as one character.
        if (c.term.startsWith(family))
            EXPECT_TRUE(prompt.endsWith(family));
    }
}

TEST(TranscriptionPrompt, DropsSentencesFromTheFrontUntilItFits)
{
    TranscriptionPromptSources s;
    s.role = u"student"_s;
    // The project sentence takes 538 characters and the vocabulary 528, so dropping the role is
    // not enough and the project has to go as well.
    s.projectName = QString(500, u'p');
    s.terms = {QString(500, u'v')};
    const QString prompt = TranscriptionPrompt::build(s);
    EXPECT_TRUE(prompt.startsWith(u"Vocabulary"_s)) << prompt.left(40).toStdString();

    // Now the three sentences take 25, 338 and 328 characters, 693 with the spaces between them,
    // so nothing is dropped and the role still leads.
    s.projectName = QString(300, u'p');
    s.terms = {QString(300, u'v')};
    EXPECT_TRUE(TranscriptionPrompt::build(s).startsWith(u"The speaker is a student."_s));
}
