/*
 * Tests OnboardingState without a view or a backend, by calling its methods directly and reading
 * back the step, the labels, the permission rows and the stored defaults. `make` builds a state
 * over services owned by the fixture, so a test can store values first, or build several states
 * over the same storage. Time moves only when a test advances the manual clock, and `posted`
 * collects the notifications, which shows how often the flow completed.
 */
#include "ui/onboarding/OnboardingState.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEvents.h"
#include "support/FakePermissionService.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Step = OnboardingState::Step;
using Need = PermissionService::Need;
using Status = PermissionService::Status;

namespace {

struct StateFixture : ::testing::Test
{
    MemoryUserDefaults defaults;
    NotificationCenter notifications;
    FakePermissionService permissions;
    ManualClock clock;
    SystemEvents systemEvents;
    QStringList posted;

    // The connection has no context object and lasts as long as `notifications`, which sits in the
    // same fixture as the list it fills.
    StateFixture()
    {
        QObject::connect(&notifications, &NotificationCenter::posted, [this](const QString& name) { posted << name; });
    }

    // Leaves the sign-in, first pull, upload and held-key dependencies unset, so the paths used in
    // these tests must work without them.
    std::unique_ptr<OnboardingState> make(bool hasBackend = true)
    {
        OnboardingState::Dependencies deps;
        deps.hasBackend = hasBackend;
        deps.defaults = &defaults;
        deps.notifications = &notifications;
        deps.permissions = &permissions;
        deps.clock = &clock;
        deps.systemEvents = &systemEvents;
        return std::make_unique<OnboardingState>(deps);
    }
};

} // namespace

TEST_F(StateFixture, WalksThePagesInOrderAndCompletesFromTheLast)
{
    defaults.setString(u"pendro.profile.role"_s, u"designer"_s);
    auto state = make();
    EXPECT_EQ(state->step(), Step::Welcome);
    EXPECT_EQ(state->role(), u"designer"_s); // answers come back from the stored keys
    // Going back from the first page is a no-op.
    state->goBack();
    EXPECT_EQ(state->step(), Step::Welcome);

    const struct
    {
        Step step;
        bool back;
        bool skip;
        QString primary;
    } bar[] = {
        {Step::Welcome, false, false, u"Get started"_s}, {Step::HowItWorks, true, false, u"Continue"_s},
        {Step::Permissions, true, false, u"Continue"_s}, {Step::Role, true, false, u"Continue"_s},
        {Step::UseCase, true, false, u"Continue"_s},     {Step::Source, true, false, u"Continue"_s},
        {Step::SignIn, true, true, u"Send code"_s},
    };
    // advance() does not ask for an answer, unlike primaryAction(), so the loop gets past UseCase
    // and Source with nothing chosen. The seventh call, made on SignIn, completes the flow instead
    // of moving on.
    for (const auto& row : bar) {
        EXPECT_EQ(state->step(), row.step);
        EXPECT_EQ(state->showBack(), row.back) << int(row.step);
        EXPECT_EQ(state->showSkip(), row.skip) << int(row.step);
        EXPECT_EQ(state->primaryLabel(), row.primary) << int(row.step);
        state->advance();
    }
    // advancing on the last page completed and left the step there
    EXPECT_EQ(state->step(), Step::SignIn);
    EXPECT_TRUE(state->done());
    EXPECT_EQ(posted, QStringList{u"pendroOnboardingCompleted"_s});
    EXPECT_EQ(defaults.boolean(u"pendro.onboarding.completed"_s), true);

    // Completing does not lock the flow: the step can still move back.
    state->goBack();
    EXPECT_EQ(state->step(), Step::Source);
}

// A build without a backend has no sign-in page: the last question completes.
TEST_F(StateFixture, WithoutABackendTheLastQuestionCompletes)
{
    auto state = make(false);
    EXPECT_EQ(state->stepCount(), 6);
    // Three steps lead from Welcome past HowItWorks and Permissions to Role, the first page where
    // primaryAction() needs an answer.
    for (int i = 0; i < 3; ++i)
        state->advance();
    state->setRole(u"engineer"_s);
    state->primaryAction();
    state->setUseCase(u"focus"_s);
    state->primaryAction();
    ASSERT_EQ(state->step(), Step::Source);
    EXPECT_FALSE(state->showSkip());
    EXPECT_EQ(state->primaryLabel(), u"Continue"_s);
    state->primaryAction(); // no answer yet
    EXPECT_FALSE(state->done());
    state->setSource(u"referral"_s);
    state->primaryAction();
    EXPECT_EQ(state->step(), Step::Source);
    EXPECT_TRUE(state->done());
    EXPECT_EQ(posted, QStringList{u"pendroOnboardingCompleted"_s});
    EXPECT_EQ(defaults.boolean(u"pendro.onboarding.completed"_s), true);
}

TEST_F(StateFixture, QuestionPagesContinueOnlyWithAnAnswer)
{
    auto state = make();
    for (int i = 0; i < 3; ++i)
        state->advance();
    ASSERT_EQ(state->step(), Step::Role);
    EXPECT_FALSE(state->canContinue());
    state->primaryAction(); // Return does nothing either
    EXPECT_EQ(state->step(), Step::Role);
    state->setRole(u"other"_s);
    EXPECT_TRUE(state->canContinue());
    state->primaryAction();
    EXPECT_EQ(state->step(), Step::UseCase);
    EXPECT_FALSE(state->canContinue());
    // Leaving a page backwards must not discard the answer given before it.
    state->goBack();
    EXPECT_EQ(state->role(), u"other"_s);
}

TEST_F(StateFixture, CompletionStoresTheAnswersAndThePendingFlag)
{
    const struct
    {
        QString role, useCase, source;
        bool pending;
    } cases[] = {
        {u""_s, u""_s, u""_s, false},
        {u"engineer"_s, u""_s, u""_s, true},
        {u""_s, u""_s, u"other"_s, true},
    };
    // Every round builds a new state over the same defaults, so it starts with the answers of the
    // round before and the setters must be able to clear them: the third round replaces "engineer"
    // with an empty role. The flag is written either way. One non-empty answer makes it true, and
    // with none the stale true from above has to become false.
    for (const auto& c : cases) {
        defaults.setBool(u"pendro.profile.pendingSync"_s, true); // left by an earlier run
        auto state = make();
        state->setRole(c.role);
        state->setUseCase(c.useCase);
        state->setSource(c.source);
        state->complete();
        EXPECT_EQ(defaults.string(u"pendro.profile.role"_s), c.role);
        EXPECT_EQ(defaults.string(u"pendro.profile.useCase"_s), c.useCase);
        EXPECT_EQ(defaults.string(u"pendro.profile.source"_s), c.source);
        EXPECT_EQ(defaults.boolean(u"pendro.profile.pendingSync"_s), c.pending) << c.role.toStdString();
        EXPECT_EQ(defaults.boolean(u"pendro.onboarding.completed"_s), true);
    }
    // One notification for each of the three completions.
    EXPECT_EQ(posted.size(), 3);
}

TEST_F(StateFixture, SignInButtonFollowsTheAddressAndTheCode)
{
    auto state = make();
    const struct
    {
        QString email;
        bool enabled;
    } emails[] = {
        {u"  Ada@Example.COM\t"_s, true},
        {u"ada@example"_s, false},
        {u"ada.example.com"_s, false},
        {u"a.b@example"_s, true}, // a full stop anywhere counts
        {u""_s, false},
    };
    // After trimming, the address needs both an "@" and a full stop. "ada@example" lacks the stop
    // and "ada.example.com" lacks the "@", while "a.b@example" passes although its stop comes
    // before the "@".
    for (const auto& e : emails) {
        state->codeSignIn()->setEmail(e.email);
        EXPECT_EQ(state->codeSignIn()->canSend(), e.enabled) << e.email.toStdString();
    }
}

TEST_F(StateFixture, PermissionRowsFollowTheServiceWhileThePageShows)
{
    auto state = make();
    // Reduces each row to its granted flag and problem text, so that the whole list can be
    // compared at once.
    const auto rows = [&] {
        QList<std::pair<bool, QString>> out;
        for (const QVariant& row : state->permissionRows()) {
            const QVariantMap m = row.toMap();
            out.append({m.value(u"granted"_s).toBool(), m.value(u"problem"_s).toString()});
        }
        return out;
    };
    // nothing is read before the page appears
    EXPECT_EQ(permissions.reads, 0);
    EXPECT_FALSE(state->micGranted());

    permissions.statuses = {{Need::Microphone, Status::Granted},
                            {Need::SpeechRecognition, Status::Granted},
                            {Need::GlobalKeys, Status::NeedsX11Session}};
    // Reads the statuses at once, without any clock time passing, and starts the regular reads
    // tested below.
    state->permissionsPageShown();
    EXPECT_TRUE(state->micGranted());
    EXPECT_TRUE(state->speechGranted());
    EXPECT_FALSE(state->globalKeysGranted());
    EXPECT_EQ(
        rows(),
        (QList<std::pair<bool, QString>>{
            {true, u""_s},
            {true, u""_s},
            {false,
             u"The hotkey needs an X11 session; under Wayland it works only while a Pendro window has the focus."_s}}));
    // Rows come in a fixed order that the indexes here depend on: microphone 0, speech recognition
    // 1, global keys 2. No hotkey is stored, so the detail text names the default chord.
    const QVariantMap keys = state->permissionRows().at(2).toMap();
    EXPECT_EQ(keys.value(u"title"_s), u"Global hotkey"_s);
    EXPECT_EQ(keys.value(u"detail"_s),
              u"Lets Pendro detect Control + Alt + Shift being held anywhere on your desktop."_s);

    // every 2 s while the page shows
    permissions.statuses[Need::Microphone] = Status::Missing;
    // Stops 1 ms short of the interval to show that the old value holds until exactly 2000 ms.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(state->micGranted());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(state->micGranted());
    EXPECT_EQ(rows().at(0), (std::pair<bool, QString>{false, u"No microphone found."_s}));

    // on activation
    permissions.statuses[Need::Microphone] = Status::Granted;
    // The clock stands still here, so only the activation event can have caused the new read.
    systemEvents.emitDidBecomeActive();
    EXPECT_TRUE(state->micGranted());

    // "Grant" that could not open settings shows the steps in the row
    permissions.statuses[Need::SpeechRecognition] = Status::Missing;
    permissions.steps[Need::SpeechRecognition] = u"Install it."_s;
    state->grant(int(Need::SpeechRecognition));
    EXPECT_EQ(permissions.granted, QList<Need>{Need::SpeechRecognition});
    EXPECT_EQ(state->permissionRows().at(1).toMap().value(u"steps"_s), u"Install it."_s);

    // hidden: no more reads
    state->permissionsPageHidden();
    // Ten seconds would be enough for five reads. The count shows that neither the clock nor an
    // activation causes one, and the empty timer list shows that the timer itself is gone, not
    // merely ignored.
    const int reads = permissions.reads;
    clock.advance(std::chrono::seconds(10));
    systemEvents.emitDidBecomeActive();
    EXPECT_EQ(permissions.reads, reads);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(StateFixture, HotkeyTextsFollowTheStoredValue)
{
    auto state = make();
    EXPECT_EQ(state->hotkeyName(), u"Control + Alt + Shift"_s);
    const struct
    {
        qint64 stored;
        QString name;
    } cases[] = {
        {0x60000, u"Control + Shift"_s},       {0, u"Control + Alt + Shift"_s},
        {0x10000, u"Control + Alt + Shift"_s}, // Caps Lock alone: none of the four
        {0x70000, u"Control + Shift"_s},       {-5, u"Control + Alt + Shift"_s},
    };
    // The same state sees each new value without being rebuilt. 0x70000 is 0x60000 plus the Caps
    // Lock bit 0x10000; dropping that bit leaves Control + Shift. Zero, or Caps Lock alone, leaves
    // no key and gives the default. In two's complement -5 has all the modifier bits set, so
    // masking alone would name every key; a negative value has to give the default instead.
    for (const auto& c : cases) {
        defaults.setInteger(u"pendro.hotkey.modifiers"_s, c.stored);
        EXPECT_EQ(state->hotkeyName(), c.name) << c.stored;
    }
}
