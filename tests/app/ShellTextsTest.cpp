/*
 * Checks the functions that make the texts of the sidebar, the greeting, the day strip and the
 * input field, mostly with tables of inputs and expected results. What a text depends on, such as
 * the hour or today's date, is passed in as an argument, so no store, clock or window is set up
 * and the tests can run in any order. The rows gather around the edges where a result changes:
 * empty or absent values, singular and plural, and length limits. The grain dots differ in being
 * one shared list handed out by reference.
 */
#include "ui/home/HomeTexts.h"
#include "ui/shell/SidebarGrain.h"
#include "ui/shell/SidebarModel.h"
#include "ui/shell/SidebarRules.h"
#include "ui/shell/SidebarSection.h"

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, which searches the namespace of QString.
// These macros put the function there even when Qt is built inside a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace Qt::StringLiterals;

namespace {

TEST(SidebarSection, RawValuesRoundTripAndOnlyExactTextsMakeACase)
{
    for (const auto section :
         {SidebarSection::Home, SidebarSection::Projects, SidebarSection::Reports, SidebarSection::Dictionary,
          SidebarSection::Settings, SidebarSection::Account, SidebarSection::SignIn})
        EXPECT_EQ(sidebarSectionFrom(rawValue(section)), section) << rawValue(section).toStdString();
    EXPECT_EQ(rawValue(SidebarSection::SignIn), u"signIn");
    // Matching is exact: a different case, a leading space, an empty text or a digit gives no
    // section.
    for (const char* text : {"Home", "signin", " home", "", "6"})
        EXPECT_FALSE(sidebarSectionFrom(QString::fromUtf8(text))) << text;
    EXPECT_EQ(sidebarSectionFrom(QVariant::fromValue(SidebarSection::Reports)), SidebarSection::Reports);
    // The variant has to hold the enum type itself, so the text "reports" and the plain number 3
    // are refused. The casts 7 and -1 have the right type but name no section, and are refused
    // too.
    for (const QVariant& other : {QVariant(u"reports"_s), QVariant(3), QVariant::fromValue(SidebarSection(7)),
                                  QVariant::fromValue(SidebarSection(-1)), QVariant()})
        EXPECT_FALSE(sidebarSectionFrom(other)) << other.toString().toStdString();
}

// The sidebar lists the pages of Ctrl+1 to Ctrl+5 in their order, each with its
// symbol and label; the account and the sign-in page are not listed.
TEST(SidebarSection, TheListIsTheNumberedPages)
{
    QStringList listed;
    for (const QVariant& entry : SidebarModel::sections()) {
        // Id, symbol and label are joined into one text per entry, so a single list comparison
        // covers content and order.
        const QVariantMap map = entry.toMap();
        listed << map.value("id").toString() + " " + map.value("icon").toString() + " " + map.value("label").toString();
    }
    EXPECT_EQ(listed, QStringList({"home house Home", "projects folder Projects", "reports chart.bar Reports",
                                   "dictionary text.book.closed Dictionary", "settings gearshape Settings"}));
}

TEST(AccountInitials, ByLocalPart)
{
    // Two or more parts give the first letter of the first two: x-y-z becomes XY. A single part
    // gives its first two characters, or one if there is no more: abc becomes AB, a becomes A.
    // Without an @ the whole text counts as the local part. An empty local part gives an empty
    // text, while an absent address gives a question mark.
    const struct
    {
        std::optional<QString> email;
        QString initials;
    } cases[] = {
        {u"ab.cd@example.com"_s, u"AC"_s},
        {u"x-y-z@example.com"_s, u"XY"_s},
        {u"abc@example.com"_s, u"AB"_s},
        {u"a@example.com"_s, u"A"_s},
        {u"__ab@example.com"_s, u"__"_s},
        {u"@example.com"_s, QString()},
        {std::nullopt, u"?"_s},
        {u"no-at-sign"_s, u"NA"_s},
        {u"zoë.ünal@example.com"_s, u"ZÜ"_s},
        // a letter with a combining mark is one character; so is a pair of surrogates
        {u"e\u0301mile@example.com"_s, u"E\u0301M"_s},
        {u"😀😃@example.com"_s, u"😀😃"_s},
        {u"straße@example.com"_s, u"ST"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accountInitials(c.email), c.initials) << c.email.value_or(u"(none)"_s).toStdString();
}

TEST(SyncDetails, LinesShownOnlyWhileChangesWaitOrOneWasRejected)
{
    using Kind = SyncDetailLine::Kind;
    const QString parked = u"Offline, will retry"_s;
    const QString rejected = u"The server rejected a change; it was undone locally."_s;
    // The parked reason needs company: it shows beside waiting changes or a rejection, even when
    // the pending count is 0. The order is fixed as pending, parked, rejection.
    const struct
    {
        int pending;
        QString parked;
        QString rejected;
        QList<SyncDetailLine> lines;
    } cases[] = {
        {0, {}, {}, {}},
        {0, parked, {}, {}}, // a parked reason alone shows nothing
        {1, {}, {}, {{Kind::Pending, u"1 change waiting to sync"_s}}},
        {2, {}, {}, {{Kind::Pending, u"2 changes waiting to sync"_s}}},
        {12, parked, {}, {{Kind::Pending, u"12 changes waiting to sync"_s}, {Kind::Parked, parked}}},
        {0, {}, rejected, {{Kind::Rejection, rejected}}},
        {0, parked, rejected, {{Kind::Parked, parked}, {Kind::Rejection, rejected}}},
        {3,
         parked,
         rejected,
         {{Kind::Pending, u"3 changes waiting to sync"_s}, {Kind::Parked, parked}, {Kind::Rejection, rejected}}},
    };
    for (const auto& c : cases) {
        const auto lines = syncDetails(c.pending, c.parked, c.rejected);
        // Fatal on purpose: the loop below indexes the expected list by the size of the actual
        // one, and would run past its end if the sizes differed.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.pending;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].kind, c.lines[i].kind);
            EXPECT_EQ(lines[i].text, c.lines[i].text);
        }
    }
    EXPECT_EQ(syncStatusText(0), u"synced");
    EXPECT_EQ(syncStatusText(1), u"syncing");
}

TEST(SidebarGrain, FixedDotsFromTheSeededGenerator)
{
    const QList<GrainDot>& dots = sidebarGrainDots();
    // Fatal too, because the table below reads index 499, the last of 500 dots.
    ASSERT_EQ(dots.size(), 500);
    const struct
    {
        int index;
        double x, y, a;
    } expected[] = {
        {0, 0.842478, 0.905392, 0.032511},
        {1, 0.648979, 0.725637, 0.050636},
        {499, 0.150062, 0.045450, 0.068014},
    };
    for (const auto& e : expected) {
        // The expected values are written to six decimals, so the tolerance is half a unit of the
        // sixth.
        EXPECT_NEAR(dots[e.index].x, e.x, 5e-7) << e.index;
        EXPECT_NEAR(dots[e.index].y, e.y, 5e-7) << e.index;
        EXPECT_NEAR(dots[e.index].a, e.a, 5e-7) << e.index;
    }
    // The ranges are half open: a position may be 0 but not 1, and the alpha may be 0.02 but not
    // 0.08.
    for (const GrainDot& dot : dots) {
        EXPECT_TRUE(dot.x >= 0 && dot.x < 1);
        EXPECT_TRUE(dot.y >= 0 && dot.y < 1);
        EXPECT_TRUE(dot.a >= 0.02 && dot.a < 0.08);
    }
    // Compares addresses, not contents: a second call has to return the same list.
    EXPECT_EQ(&sidebarGrainDots(), &dots); // made once
}

TEST(Greeting, PartOfTheDayAndTheStoredName)
{
    // The rows sit on both sides of each change: 11 and 12 for noon, 16 and 17 for the evening. An
    // empty name counts as none. The name of two spaces leaves three before the full stop, one of
    // them from the text itself.
    const struct
    {
        int hour;
        std::optional<QString> name;
        QString text;
    } cases[] = {
        {0, std::nullopt, u"Good morning."_s},  {11, u"Ada"_s, u"Good morning, Ada."_s},
        {12, u""_s, u"Good afternoon."_s},      {16, u"Ada"_s, u"Good afternoon, Ada."_s},
        {17, std::nullopt, u"Good evening."_s}, {23, u"  "_s, u"Good evening,   ."_s}, // spaces are a name
    };
    for (const auto& c : cases)
        EXPECT_EQ(greetingText(c.hour, c.name), c.text) << c.hour;
}

TEST(DayStrip, LabelAndCount)
{
    const QString today = u"2024-05-02"_s;
    // The presence of an end date alone selects the range form, even when both ends are today.
    const struct
    {
        QString current;
        std::optional<QString> end;
        QString label;
    } cases[] = {
        {u"2024-05-02"_s, std::nullopt, u"Today"_s},
        {u"2024-05-01"_s, std::nullopt, u"Yesterday"_s},
        {u"2024-04-30"_s, std::nullopt, u"Apr 30"_s},
        {u"2023-05-02"_s, std::nullopt, u"May 2"_s}, // never the year
        {u"2024-04-26"_s, u"2024-05-02"_s, u"Apr 26 to May 2"_s},
        {u"2024-05-02"_s, u"2024-05-02"_s, u"May 2 to May 2"_s}, // a range is never "Today"
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayStripLabel(c.current, c.end, today), c.label) << c.current.toStdString();
    // Yesterday across a month and a year
    EXPECT_EQ(dayStripLabel(u"2023-12-31"_s, std::nullopt, u"2024-01-01"_s), u"Yesterday");

    EXPECT_EQ(taskCountText(0), u"0 tasks");
    EXPECT_EQ(taskCountText(1), u"1 task");
    EXPECT_EQ(taskCountText(2), u"2 tasks");
}

TEST(TypedInput, SubmitTakesTheTrimmedTitleOrNothing)
{
    // A no-break space is trimmed like other white space, so a field holding nothing else yields
    // no title.
    const struct
    {
        QString typed;
        std::optional<QString> title;
    } cases[] = {
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"\n\t \u00a0"_s, std::nullopt},
        {u"  Write report \n"_s, u"Write report"_s},
        {u"a  b"_s, u"a  b"_s}, // inner spaces stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedTaskTitle(c.typed), c.title) << c.typed.toStdString();
}

// What the field keeps of an edit: a title's 500 characters, counted after the
// white space before them.
TEST(TypedInput, TheFieldKeepsATitlesLengthAfterLeadingWhiteSpace)
{
    const QString x500(500, u'x');
    // Text within the limit keeps its padding; leading white space goes only when the text is too
    // long. In the padded row, 4 + 500 + 2 characters lose the first four and the last two.
    // Trailing spaces do count towards the limit. The emoji takes two UTF-16 units, so after 499
    // letters a cut at 500 would leave half of it, and it is dropped whole.
    const struct
    {
        const char* name;
        QString typed;
        QString kept;
    } cases[] = {
        {"short, padded", u"   Write report  "_s, u"   Write report  "_s},
        {"a title's length", x500, x500},
        {"one more", x500 + u'y', x500},
        {"padded before", u"  \u00a0 "_s + x500 + u"yz"_s, x500},
        {"padded after", x500 + u"   "_s, x500},
        {"a pair not split", QString(499, u'x') + u"\U0001F600"_s, QString(499, u'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typedFieldText(c.typed), c.kept);
    }
}

TEST(TypedInput, StatusTextByVoicePhase)
{
    // The second argument matters only while listening, the third only while transcribing or done.
    // Listening and transcribing fall back to a fixed text when theirs is empty; done has no
    // fallback and stays empty.
    EXPECT_EQ(voiceStatusText(VoicePhase::Idle, u"x"_s, u"y"_s), QString());
    EXPECT_EQ(voiceStatusText(VoicePhase::Listening, QString(), u"y"_s), u"Listening…");
    EXPECT_EQ(voiceStatusText(VoicePhase::Listening, u"start cod"_s, u"y"_s), u"start cod");
    EXPECT_EQ(voiceStatusText(VoicePhase::Transcribing, u"x"_s, QString()), u"Transcribing…");
    EXPECT_EQ(voiceStatusText(VoicePhase::Transcribing, u"x"_s, u"→ Email"_s), u"→ Email");
    EXPECT_EQ(voiceStatusText(VoicePhase::Done, u"x"_s, QString()), QString());
    EXPECT_EQ(voiceStatusText(VoicePhase::Done, u"x"_s, u"✓ Email"_s), u"✓ Email");
}

TEST(TypedInput, TheVoiceErrorShowsWhileSetAndNoCommandRuns)
{
    // The error has to be set and the phase idle; in the other three phases it stays hidden
    // although the text is set.
    const struct
    {
        VoicePhase phase;
        QString error;
        bool shown;
    } cases[] = {
        {VoicePhase::Idle, u"Speech recognizer not available"_s, true},
        {VoicePhase::Idle, QString(), false},
        {VoicePhase::Listening, u"Speech recognizer not available"_s, false},
        {VoicePhase::Transcribing, u"x"_s, false},
        {VoicePhase::Done, u"x"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voiceErrorShown(c.phase, c.error), c.shown) << int(c.phase) << c.error.toStdString();
}

} // namespace
