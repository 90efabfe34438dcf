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
    QString transcript;
    Intent intent; // "EMAIL"/"CODING" stand for those tasks' ids
    QString feedback;
    QString appliedAction;
    QString nowRunning; // title of the running task afterwards, empty when none
};

} // namespace

TEST(ApplyIntent, FeedbackTexts)
{
    const auto id = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const QList<FeedbackCase> cases{
        {"switch", true, false, {}, {u"switch"_s, id("EMAIL"), u"email"_s, {}}, u"→ Email"_s, u"switch"_s, u"Email"_s},
        {"switch with a reason",
         true,
         false,
         {},
         {u"switch"_s, id("EMAIL"), {}, u"deep work"_s},
         u"→ Email · deep work"_s,
         u"switch"_s,
         u"Email"_s},
        {"switch to the running task",
         true,
         false,
         {},
         {u"switch"_s, id("CODING"), {}, {}},
         u"Already running: Coding"_s,
         u"none"_s,
         u"Coding"_s},
        {"switch to no such task",
         true,
         false,
         {},
         {u"switch"_s, id("NOPE"), {}, {}},
         u"Couldn't find that task"_s,
         u"none"_s,
         u"Coding"_s},
        {"stop names another task", true, false, {}, {u"stop"_s, id("EMAIL"), {}, {}}, u"⏸ Coding"_s, u"stop"_s, {}},
        {"stop, nothing running", false, false, {}, {u"stop"_s, {}, {}, {}}, u"Nothing is running"_s, u"none"_s, {}},
        {"done by id", true, false, {}, {u"done"_s, id("EMAIL"), {}, {}}, u"✓ Email"_s, u"done"_s, u"Coding"_s},
        {"done by unknown id",
         true,
         false,
         {},
         {u"done"_s, id("NOPE"), {}, {}},
         u"Couldn't find that task"_s,
         u"none"_s,
         u"Coding"_s},
        {"done, a title but no id",
         true,
         false,
         {},
         {u"done"_s, {}, u"report"_s, {}},
         u"Couldn't find that task"_s,
         u"none"_s,
         u"Coding"_s},
        {"done, the running task", true, false, {}, {u"done"_s, {}, u" "_s, {}}, u"✓ Coding"_s, u"done"_s, {}},
        {"done, nothing running", false, false, {}, {u"done"_s, {}, {}, {}}, u"Nothing is running"_s, u"none"_s, {}},
        {"start",
         true,
         false,
         {},
         {u"start"_s, {}, u" Write report "_s, {}},
         u"Write report"_s,
         u"start"_s,
         u"Write report"_s},
        {"start, empty title: the transcript",
         true,
         false,
         u"  plan the week "_s,
         {u"start"_s, {}, {}, {}},
         u"plan the week"_s,
         u"start"_s,
         u"plan the week"_s},
        {"start, nothing at all",
         true,
         false,
         {},
         {u"start"_s, {}, {}, {}},
         u"Nothing to start"_s,
         u"none"_s,
         u"Coding"_s},
        {"none, signed out",
         true,
         false,
         u"hello there"_s,
         {u"none"_s, {}, u"hello there"_s, {}},
         u"hello there"_s,
         u"start"_s,
         u"hello there"_s},
        {"none, signed in",
         true,
         true,
         u"hello there"_s,
         {u"none"_s, {}, u"hello there"_s, {}},
         u"Heard: “hello there”"_s,
         u"none"_s,
         u"Coding"_s},
        {"unknown action, empty transcript",
         true,
         true,
         {},
         {u"dance"_s, {}, {}, {}},
         QString(),
         u"none"_s,
         u"Coding"_s},
    };
    for (const FeedbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceRig f;
        const QString email = *f.store->lifecycle().startTask(u"Email"_s);
        const QString coding = *f.store->lifecycle().startTask(u"Coding"_s);
        if (!c.running)
            f.store->lifecycle().stopActive(coding);
        Intent intent = c.intent;
        if (intent.taskId == u"EMAIL"_s)
            intent.taskId = email;
        if (intent.taskId == u"CODING"_s)
            intent.taskId = coding;
        const AppliedIntent applied = applyIntent(f.store.get(), intent, c.transcript, c.signedIn);
        EXPECT_EQ(applied.feedback, c.feedback);
        EXPECT_EQ(applied.intent.action, c.appliedAction);
        EXPECT_EQ(f.store->activeTask() ? f.store->activeTask()->title : QString(), c.nowRunning);
    }
}

TEST(ApplyIntent, WithoutAStoreNothingIsAppliedNorSaid)
{
    const Intent intent{u"start"_s, {}, u"x"_s, {}};
    const AppliedIntent applied = applyIntent(nullptr, intent, u"start x"_s, false);
    EXPECT_EQ(applied.intent, intent);
    EXPECT_EQ(applied.feedback, std::nullopt);
}
