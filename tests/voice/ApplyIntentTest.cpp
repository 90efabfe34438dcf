/*
 * Applies voice intents to a real task store and checks three results: the text shown to the user,
 * the action reported back, and the task left running. A table covers the actions with known,
 * unknown and absent tasks; each row gets its own rig, so no row sees tasks left by another. A
 * last test covers the call with no store at all.
 */
#include "VoiceFixture.h"

#include "store/TaskLifecycle.h"
#include "voice/IntentApplication.h"

using namespace Qt::StringLiterals;
using Intent = VoiceParseService::VoiceIntent;

namespace {

struct FeedbackCase
{
    const char* what;
    bool running; // "Coding" runs before the intent; otherwise nothing runs
    bool signedIn;
    // Stands in for a missing title when starting: "  plan the week " becomes the task "plan the
    // week".
    QString transcript;
    Intent intent; // "EMAIL"/"CODING" stand for those tasks' ids
    QString feedback;
    // What was really done, which can differ from what was asked: a switch to an unknown task
    // reports None, and a None heard while signed out reports Start.
    VoiceAction appliedAction;
    QString nowRunning; // title of the running task afterwards, empty when none
};

} // namespace

// Some rows hold rules that are easy to break. Stop ends the running task even when the intent
// names another one. Done with a title but no id finishes nothing, since falling back to the
// running task would complete the wrong one; a title of spaces counts as no title, so that row
// does finish "Coding". Done by id on "Email" leaves "Coding" running.
TEST(ApplyIntent, FeedbackTexts)
{
    const auto id = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const QList<FeedbackCase> cases{
        {"switch",
         true,
         false,
         {},
         {VoiceAction::Switch, id("EMAIL"), u"email"_s, {}},
         u"→ Email"_s,
         VoiceAction::Switch,
         u"Email"_s},
        {"switch with a reason",
         true,
         false,
         {},
         {VoiceAction::Switch, id("EMAIL"), {}, u"deep work"_s},
         u"→ Email · deep work"_s,
         VoiceAction::Switch,
         u"Email"_s},
        {"switch to the running task",
         true,
         false,
         {},
         {VoiceAction::Switch, id("CODING"), {}, {}},
         u"Already running: Coding"_s,
         VoiceAction::None,
         u"Coding"_s},
        {"switch to no such task",
         true,
         false,
         {},
         {VoiceAction::Switch, id("NOPE"), {}, {}},
         u"Couldn't find that task"_s,
         VoiceAction::None,
         u"Coding"_s},
        {"stop names another task",
         true,
         false,
         {},
         {VoiceAction::Stop, id("EMAIL"), {}, {}},
         u"⏸ Coding"_s,
         VoiceAction::Stop,
         {}},
        {"stop, nothing running",
         false,
         false,
         {},
         {VoiceAction::Stop, {}, {}, {}},
         u"Nothing is running"_s,
         VoiceAction::None,
         {}},
        {"done by id",
         true,
         false,
         {},
         {VoiceAction::Done, id("EMAIL"), {}, {}},
         u"✓ Email"_s,
         VoiceAction::Done,
         u"Coding"_s},
        {"done by unknown id",
         true,
         false,
         {},
         {VoiceAction::Done, id("NOPE"), {}, {}},
         u"Couldn't find that task"_s,
         VoiceAction::None,
         u"Coding"_s},
        {"done, a title but no id",
         true,
         false,
         {},
         {VoiceAction::Done, {}, u"report"_s, {}},
         u"Couldn't find that task"_s,
         VoiceAction::None,
         u"Coding"_s},
        {"done, the running task",
         true,
         false,
         {},
         {VoiceAction::Done, {}, u" "_s, {}},
         u"✓ Coding"_s,
         VoiceAction::Done,
         {}},
        {"done, nothing running",
         false,
         false,
         {},
         {VoiceAction::Done, {}, {}, {}},
         u"Nothing is running"_s,
         VoiceAction::None,
         {}},
        {"start",
         true,
         false,
         {},
         {VoiceAction::Start, {}, u" Write report "_s, {}},
         u"Write report"_s,
         VoiceAction::Start,
         u"Write report"_s},
        {"start, empty title: the transcript",
         true,
         false,
         u"  plan the week "_s,
         {VoiceAction::Start, {}, {}, {}},
         u"plan the week"_s,
         VoiceAction::Start,
         u"plan the week"_s},
        {"start, nothing at all",
         true,
         false,
         {},
         {VoiceAction::Start, {}, {}, {}},
         u"Nothing to start"_s,
         VoiceAction::None,
         u"Coding"_s},
        {"none, signed out",
         true,
         false,
         u"hello there"_s,
         {VoiceAction::None, {}, u"hello there"_s, {}},
         u"hello there"_s,
         VoiceAction::Start,
         u"hello there"_s},
        {"none, signed in",
         true,
         true,
         u"hello there"_s,
         {VoiceAction::None, {}, u"hello there"_s, {}},
         u"Heard: “hello there”"_s,
         VoiceAction::None,
         u"Coding"_s},
        {"none, nothing heard",
         true,
         true,
         {},
         {VoiceAction::None, {}, {}, {}},
         QString(),
         VoiceAction::None,
         u"Coding"_s},
    };
    for (const FeedbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceRig f;
        const QString email = *f.store->lifecycle().startTask(u"Email"_s);
        // Started second, so "Coding" is the active task and "Email" is there but not running;
        // rows with nothing running stop it again.
        const QString coding = *f.store->lifecycle().startTask(u"Coding"_s);
        if (!c.running)
            f.store->lifecycle().stopActive(coding);
        Intent intent = c.intent;
        // Real ids exist only once this row's tasks are made, so the table's words are swapped
        // here. "NOPE" is left as it is and matches no task, and an intent without an id equals
        // neither word and passes through unchanged.
        if (intent.taskId == u"EMAIL"_s)
            intent.taskId = email;
        if (intent.taskId == u"CODING"_s)
            intent.taskId = coding;
        const AppliedIntent applied = applyIntent(f.store.get(), intent, c.transcript, c.signedIn);
        // The feedback is optional, and a missing one does not equal an empty text: the "none,
        // nothing heard" row needs a text that is present but empty.
        EXPECT_EQ(applied.feedback, c.feedback);
        EXPECT_EQ(applied.intent.action, c.appliedAction);
        EXPECT_EQ(f.store->activeTask() ? f.store->activeTask()->title : QString(), c.nowRunning);
    }
}

// With a null store the intent comes back untouched, its action still Start, where a failed
// command in the table above comes back as None. The feedback is absent, not empty, so a caller
// can tell that there was nothing to say.
TEST(ApplyIntent, WithoutAStoreNothingIsAppliedNorSaid)
{
    const Intent intent{VoiceAction::Start, {}, u"x"_s, {}};
    const AppliedIntent applied = applyIntent(nullptr, intent, u"start x"_s, false);
    EXPECT_EQ(applied.intent, intent);
    EXPECT_EQ(applied.feedback, std::nullopt);
}
