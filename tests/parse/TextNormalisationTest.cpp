/*
 * Checks the text steps of the parser one at a time, from raw transcript to title, number or
 * lead-in, along with the word tables they read. Most tests run a table of inputs through one
 * static function and compare the exact text that comes back. The steps differ in how they treat
 * case, blanks and punctuation, so the order in which a caller applies them matters. The tables
 * have rules of their own, such as blanks at phrase edges and lower-case lead-ins, which the
 * matching steps lean on.
 */
#include "voice/parse/LocalVoiceParser.h"
#include "voice/parse/TextCase.h"

#include <gtest/gtest.h>

using P = LocalVoiceParser;

namespace {

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

struct TextCase
{
    const char* input;
    const char* expected;
};

TEST(ParserTables, HoldEveryEntryInOrder)
{
    // The sizes are pinned so that an entry lost or added by accident shows up. A deliberate
    // change to a table needs its number changed here.
    EXPECT_EQ(P::fillerWords().size(), 12);
    EXPECT_EQ(P::numberWords().size(), 24);
    EXPECT_EQ(P::commandWords().size(), 47);
    EXPECT_EQ(P::referenceWords().size(), 12);
    EXPECT_EQ(P::previousPhrases().size(), 14);
    EXPECT_EQ(P::commandPhrases().size(), 38);
    EXPECT_EQ(P::trailingFillers().size(), 6);
    // The blank after each article keeps a word such as "another" from losing its first letters.
    EXPECT_EQ(P::articles(), QStringList({s("the "), s("a "), s("an ")}));
    EXPECT_EQ(P::patterns(VoiceAction::Stop).size(), 29);
    EXPECT_EQ(P::patterns(VoiceAction::Done).size(), 27);
    EXPECT_EQ(P::patterns(VoiceAction::Switch).size(), 23);
    EXPECT_EQ(P::patterns(VoiceAction::Start).size(), 18);
    EXPECT_TRUE(P::patterns(VoiceAction::None).isEmpty());
    for (const VoiceAction command : P::sampleOrder)
        EXPECT_EQ(P::samplePhrases(command).size(), 8) << rawValue(command).toStdString();
    EXPECT_TRUE(P::samplePhrases(VoiceAction::None).isEmpty());
    // Each command phrase ends in a blank, each trailing filler begins with one.
    for (const QString& phrase : P::commandPhrases())
        EXPECT_TRUE(phrase.endsWith(u' ')) << phrase.toStdString();
    for (const QString& filler : P::trailingFillers())
        EXPECT_TRUE(filler.startsWith(u' ')) << filler.toStdString();
    // A fixed index notices a reordering that the sizes alone would miss.
    EXPECT_EQ(P::patterns(VoiceAction::Done).at(12), s("^finish "));
    EXPECT_EQ(P::patterns(VoiceAction::Start).first(), s("^start(ing)? "));
}

TEST(ParserText, StripTrailingPunctuation)
{
    // Blanks around and between the marks go too: "what ? " loses its last blank, the mark and
    // then the blank before it.
    const TextCase cases[] = {
        {"  Done!!! ", "Done"},
        {"...?", ""},
        {"stop.\n", "stop"},
        {"what ? ", "what"},
        {"a.\u0301", "a.\u0301"}, // the accent makes the full stop another character
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::stripTrailingPunctuation(s(c.input)), s(c.expected)) << c.input;
}

TEST(ParserText, StripLeadingFillers)
{
    // Fillers are compared as whole words without regard to case, so "Um," with its comma is not
    // one and stops the stripping. Runs of blanks shrink to one even when no filler is removed.
    const TextCase cases[] = {
        {"so um  start the report", "start the report"},
        {"Um, start", "Um, start"},
        {"okay", ""},
        {"OKAY Yeah start", "start"},
        {"start um now", "start um now"},
        {"  a   b  ", "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::stripLeadingFillers(s(c.input)), s(c.expected)) << c.input;
}

TEST(ParserText, VocabularyTerms)
{
    // Commas and semicolons both separate entries, and only the part before an equals sign is the
    // term. The entry that opens with a bracketed label is left out.
    EXPECT_EQ(P::vocabularyTerms(s("Kafka=stream tool, Redis; [Work] Alpha, Beta=b")),
              QStringList({s("Kafka"), s("Redis"), s("Beta")}));
    // An entry with nothing before its equals sign is dropped, while repeated terms are kept.
    EXPECT_EQ(P::vocabularyTerms(s(" Kafka ,  =x, Kafka")), QStringList({s("Kafka"), s("Kafka")}));
    EXPECT_EQ(P::vocabularyTerms(s("A, A")), QStringList({s("A"), s("A")}));
    EXPECT_TRUE(P::vocabularyTerms(QString()).isEmpty());
}

TEST(ParserText, EditDistance)
{
    EXPECT_EQ(P::editDistance(s("sunday"), s("saturday")), 3);
    EXPECT_EQ(P::editDistance(s("abc"), QString()), 3);
    EXPECT_EQ(P::editDistance(QString(), s("ab")), 2);
    // With lengths this far apart the default call answers with the length difference, 12 - 6 = 6,
    // which is a lower bound and not the true distance.
    EXPECT_EQ(P::editDistance(s("abcdef"), s("uvwxyz123456")), 6);
    // Passing false asks for the full count: six letters replaced and six added make 12. Callers
    // that turn the distance into a score need this form.
    EXPECT_EQ(P::editDistance(s("abcdef"), s("uvwxyz123456"), false), 12);
    // Scalars, not UTF-16 units: an emoji is one.
    EXPECT_EQ(P::editDistance(s("a\U0001F600"), s("ab")), 1);
}

struct SnapCase
{
    const char* text;
    const char* vocabulary;
    const char* expected;
};

TEST(ParserText, SnapToVocabulary)
{
    // Neighbouring words may be joined to reach a term: "post gress" becomes "postgress", one edit
    // from "Postgres". The term's own spelling replaces what was said, capital included. "jra" is
    // one edit from "Jira" and snaps, while "jr" would need two and stays.
    const SnapCase cases[] = {
        {"start kubernets migration", "Kubernetes", "start Kubernetes migration"},
        {"stop", "Stoq", "stop"},        // command words never change
        {"go to ab", "Abc", "go to ab"}, // nor do short words
        {"migrate post gress", "Postgres", "migrate Postgres"},
        {"redis report post gress", "Redis, Postgres", "redis report Postgres"},
        {"redix report post gress", "Redis, Postgres", "Redis report post gress"},
        {"redix and post gress", "Redis, Postgres", "Redis and Postgres"},
        {"go  home", "Kubernetes", "go  home"}, // no fit: the text comes back as it was
        {"ci  job", "Cijob", "ci  Cijob"},      // empty pieces are kept
        {"kubernets  now", "Kubernetes", "Kubernetes  now"},
        {"reddis", "", "reddis"},
        {"reddis", "Redis", "Redis"},
        {"jra", "Jira", "Jira"}, // a short term takes one edit only
        {"jr", "Jira", "jr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::snapToVocabulary(s(c.text), s(c.vocabulary)), s(c.expected)) << c.text << " / " << c.vocabulary;
}

TEST(ParserText, StripCommandPhrase)
{
    // One phrase is taken from the front, but fillers are taken from the end repeatedly, so "x
    // again now please" shrinks to "x". Command phrases end in a blank, so "resume" with nothing
    // after it is left whole. The remaining text keeps its capitals.
    const TextCase cases[] = {
        {"Switch back to the Auth Flow please", "the Auth Flow"},
        {"start working on X", "X"},
        {"resume", "resume"},
        {"x again now please", "x"},
        {"start start report", "start report"}, // one phrase at most
        {"working on it right now", "it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::stripCommandPhrase(s(c.input)), s(c.expected)) << c.input;
}

TEST(ParserText, ReadLeadIn)
{
    struct Case
    {
        const char* text;
        std::optional<VoiceAction> intent; // none: no lead-in; Switch: back to the task that ran last
        const char* title;
    };
    // A lead-in can stand before the title, after it or on both sides: "mark the report as
    // finished" loses both ends, and "the report as finished" just the last. Matching ignores
    // case, but the title comes back as it was said, with outer blanks trimmed. With no title
    // left, as in "as finished", there is no lead-in.
    const Case cases[] = {
        {"Carry on", VoiceAction::Switch, ""},
        {"continue", VoiceAction::Switch, ""},
        {"I'm back", VoiceAction::Switch, ""},
        {"carry on with it", std::nullopt, ""}, // a whole-utterance lead-in is the whole utterance
        {"continue the report", std::nullopt, ""},
        {"Time for The Report", VoiceAction::Start, "The Report"},
        {"it's time for lunch", VoiceAction::Start, "lunch"},
        {"time for", std::nullopt, ""}, // a lead-in that takes a title needs one
        {"let's do  email ", VoiceAction::Start, "email"},
        {"pick up the slides", VoiceAction::Start, "the slides"},
        {"start a new task called Renew passport", VoiceAction::Start, "Renew passport"},
        {"a new task called x", VoiceAction::Start, "x"},
        {"mark the report as finished", VoiceAction::Done, "the report"},
        {"the report as finished", VoiceAction::Done, "the report"},
        {"as finished", std::nullopt, ""},
        {"done for today", VoiceAction::Stop, ""},
        {"That's it for today", VoiceAction::Stop, ""},
        {"timer for the report", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const std::optional<P::SaidLeadIn> got = P::readLeadIn(s(c.text));
        // In a test body a failed assertion ends the whole table, so later cases are not reached.
        ASSERT_EQ(got.has_value(), c.intent.has_value()) << c.text;
        if (!got)
            continue;
        EXPECT_EQ(got->intent, *c.intent) << c.text;
        EXPECT_EQ(got->title, s(c.title)) << c.text;
    }
    // A lead-in that takes a title leaves a blank beside it.
    for (const P::LeadIn& leadIn : P::leadIns()) {
        // Lead-ins have to be stored in lower case, since capitals in the speech are ignored when
        // they are compared.
        EXPECT_EQ(leadIn.before, leadIn.before.toLower());
        EXPECT_EQ(leadIn.after, leadIn.after.toLower());
        EXPECT_FALSE(leadIn.before.startsWith(u' ') || leadIn.after.endsWith(u' ')) << leadIn.before.toStdString();
    }
}

TEST(ParserText, CleanTitle)
{
    // An article is dropped only when words follow it, so a title is never emptied by this step.
    // Raising the first letter can lengthen the text: "ß" becomes "SS", so it cannot be replaced
    // in place as a single unit.
    const TextCase cases[] = {
        {"the auth flow", "Auth flow"},
        {"The", "The"},
        {"an", "An"},
        {"a report", "Report"},
        {"straße", "Straße"},
        {"ßtraße", "SStraße"}, // full upper-casing
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::cleanTitle(s(c.input)), s(c.expected)) << c.input;
}

TEST(ParserText, TaskNumber)
{
    struct Case
    {
        const char* text;
        std::optional<qint64> number;
    };
    // Digits count only next to the word "task", so a bare "3" is no reference. The comparison is
    // case-sensitive, which is why "Task 3" fails and callers have to lower-case first. The
    // twenty-digit number exceeds what qint64 can hold and yields nothing instead of wrapping.
    const Case cases[] = {
        {"task three", 3},
        {"third task", 3},
        {"switch to task number 12", 12},
        {"task12", 12},
        {"switch to 3", std::nullopt},
        {"Task 3", std::nullopt},
        {"task 99999999999999999999", std::nullopt}, // out of range
        {"task \u0663", std::nullopt},               // a digit of another script
        {"the twelfth task", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::taskNumber(s(c.text)), c.number) << c.text;
}

TEST(ParserText, PreviousReferenceAndBareCommand)
{
    EXPECT_TRUE(P::isPreviousReference(s("the one before this!")));
    // The reference has to be the whole text, so a command around it must be stripped first.
    EXPECT_FALSE(P::isPreviousReference(s("go to the previous one")));
    EXPECT_TRUE(P::isPreviousReference(s("prior task")));
    EXPECT_TRUE(P::isBareCommand(s("the timer")));
    // Empty text counts as bare: nothing is left that could name a task.
    EXPECT_TRUE(P::isBareCommand(QString()));
    EXPECT_TRUE(P::isBareCommand(s("it, now!")));
    EXPECT_FALSE(P::isBareCommand(s("the report")));
}

} // namespace

TEST(ParserText, LowerCasingFollowsTheFullMappingAndItsContext)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ΟΔΟΣ project"), QStringLiteral("οδος project")}, // a sigma that ends a word is final
        {QStringLiteral("ΣΟΦΙΑ"), QStringLiteral("σοφια")},               // not one that starts it
        {QStringLiteral("Σ"), QStringLiteral("σ")},                       // nor one alone
        {QStringLiteral("İstanbul"), QStringLiteral("i̇stanbul")},         // the same whatever the user's language
        {QStringLiteral("Email"), QStringLiteral("email")},
        {QString(), QString()},
    };
    for (const auto& [text, lower] : cases)
        EXPECT_EQ(lowercased(text), lower) << text.toStdString();
}
