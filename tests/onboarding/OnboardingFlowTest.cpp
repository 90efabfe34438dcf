/*
 * Walks the whole onboarding with simulated keys and clicks on the QML view, from the welcome page
 * to a signed-in user whose profile has been uploaded. The fixture wires an OnboardingState to a
 * fake backend, in-memory defaults and preset permissions. The test finds items by name, acts on
 * them, then checks the state, the defaults and the backend's requests. After a step change it
 * waits for the new page to be shown before touching it, and it saves screenshots in both colour
 * modes on the way.
 */
#include "backend/AuthService.h"
#include "backend/ProfileUpload.h"
#include "platform/SystemEvents.h"
#include "platform/desktop/ModifierKeyFilter.h"
#include "support/BackendTestEnv.h"
#include "support/DesignView.h"
#include "support/EventLoop.h"
#include "support/FakePermissionService.h"
#include "support/LogCapture.h"
#include "support/MemoryUserDefaults.h"
#include "support/QuickItems.h"
#include "ui/design/DesignFonts.h"
#include "ui/onboarding/OnboardingState.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Step = OnboardingState::Step;
using Need = PermissionService::Need;

namespace {

// Sends one event per UTF-16 unit. ASCII goes through the `char` overload of keyClick; anything
// else, such as U+0663, does not fit there and travels as the event's text with an unknown key.
void typeText(QWindow& window, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(&window, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, &window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The order of the members matters, since they are built from top to bottom and destroyed in
// reverse. `auth` and `upload` take pointers to `env` and `defaults`, so they come after them;
// `design` comes after `state`, so the view goes away before the object it shows; `theme` and
// `view` refer into `design`.
struct FlowFixture : ::testing::Test
{
    BackendTestEnv env;
    MemoryUserDefaults defaults;
    FakePermissionService permissions;
    SystemEvents systemEvents;
    ModifierKeyFilter heldKeys;
    AuthService auth{AuthService::Dependencies{&env.ctx, &defaults, nullptr, nullptr, {}}};
    ProfileUpload upload{{&env.ctx, &defaults}};
    int pulls = 0;
    std::unique_ptr<OnboardingState> state;
    DesignView design;
    ThemeManager& theme = design.theme;
    QQuickView& view = design.view;
    LogCapture log;

    FlowFixture()
    {
        DesignFonts::load();
        OnboardingState::Dependencies deps;
        deps.defaults = &defaults;
        deps.notifications = &env.notifications;
        deps.auth = &auth;
        deps.permissions = &permissions;
        deps.clock = &env.clock;
        deps.systemEvents = &systemEvents;
        deps.heldKeys = &heldKeys;
        // Finishes without suspending and only counts, so the test can demand exactly one pull
        // after sign-in.
        deps.firstPull = [this]() -> QCoro::Task<> {
            ++pulls;
            co_return;
        };
        deps.uploadProfile = [this](QString token) { return upload.upload(token); };
        state = std::make_unique<OnboardingState>(deps);
        // Setting these after the state is built is early enough, because the statuses are read
        // when the permissions page appears.
        permissions.statuses = {{Need::Microphone, PermissionService::Status::Granted},
                                {Need::GlobalKeys, PermissionService::Status::NeedsX11Session}};
        permissions.steps[Need::SpeechRecognition] = u"Install the package \"pocketsphinx-en-us\"."_s;
    }

    // Null when no shown item has that name; the test relies on this both to check that an item is
    // absent and to wait for a page.
    QQuickItem* find(const QString& name) { return shownItemIn(view.rootObject(), name); }

    // Clicks the centre of the item in scene coordinates. A failed ASSERT leaves only this helper,
    // so the test itself goes on with its next line.
    void click(const QString& name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Waits for the page's fade-in, then saves it in both colour sets.
    void shoot(const QString& name)
    {
        QQuickItem* page = find(u"onboardingPage"_s);
        ASSERT_TRUE(page);
        auto* item = page->property("item").value<QQuickItem*>();
        ASSERT_TRUE(item);
        ASSERT_TRUE(processEventsUntil([&] { return item->opacity() == 1; }));
        const QString dir = QStringLiteral(PENDRO_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        for (const QString mode : {u"light"_s, u"dark"_s}) {
            theme.setMode(mode);
            // Lets the bindings that follow the theme update before the window is grabbed.
            QCoreApplication::processEvents();
            const QImage image = view.grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(dir + u"/onboarding-%1-%2.png"_s.arg(name, mode)));
        }
        theme.setMode(u"light"_s);
    }
};

} // namespace

TEST_F(FlowFixture, WalksEveryPageRecordsAHotkeyAndSignsIn)
{
    ASSERT_NO_FATAL_FAILURE(design.show(QUrl(u"qrc:/Pendro/ui/onboarding/OnboardingFlow.qml"_s),
                                        {{u"onboarding"_s, QVariant::fromValue(state.get())}},
                                        {.size = QSize(900, 760), .activate = true}))
        << log.lines().join(u'\n').toStdString();

    // welcome: only the dots and "Get started"; Return moves on
    ASSERT_TRUE(find(u"welcomePage"_s));
    EXPECT_FALSE(find(u"backButton"_s));
    shoot(u"welcome"_s);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(state->step(), Step::HowItWorks);

    // how it works: record Control + Shift with the keyboard, save with the mouse
    ASSERT_TRUE(processEventsUntil([&] { return find(u"howItWorksPage"_s) != nullptr; }));
    shoot(u"how-it-works"_s);
    click(u"changeHotkey"_s);
    ASSERT_TRUE(state->hotkey()->recording());
    // The keys go up one after the other, yet both stay captured: the recording keeps the chord,
    // not what was still held at the last release.
    QTest::keyPress(&view, Qt::Key_Control, Qt::NoModifier);
    QTest::keyPress(&view, Qt::Key_Shift, Qt::ControlModifier);
    QTest::keyRelease(&view, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyRelease(&view, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(state->hotkey()->capturedGlyphs(), (QStringList{u"Ctrl"_s, u"Shift"_s}));
    shoot(u"hotkey-recording"_s);
    click(u"saveHotkey"_s);
    // 0x60000 is 0x40000 + 0x20000, one bit for each of the two keys.
    EXPECT_EQ(defaults.integer(u"pendro.hotkey.modifiers"_s), 0x60000);
    QQuickItem* firstTitle = find(u"stepTitle1"_s);
    ASSERT_TRUE(firstTitle);
    EXPECT_EQ(firstTitle->property("text").toString(), u"Hold Ctrl+Shift to start a task"_s);
    click(u"primaryButton"_s);
    ASSERT_EQ(state->step(), Step::Permissions);

    // permissions: statuses read as the page appears; "Grant" shows the steps
    ASSERT_TRUE(processEventsUntil([&] { return find(u"permissionsPage"_s) != nullptr; }));
    EXPECT_TRUE(state->micGranted());
    // The button's name ends in the number of the need, so the enum values and the names in the
    // QML must stay in step.
    click(u"grant"_s + QString::number(int(Need::SpeechRecognition)));
    ASSERT_TRUE(processEventsUntil([&] { return find(u"permissionSteps"_s) != nullptr; }));
    shoot(u"permissions"_s);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(state->step(), Step::Role);

    // the questions: Space answers as a click does, and Return then goes on from the
    // answer in focus (Return on the first answer as it arrives is tested apart)
    const struct
    {
        QString page, pill;
        Step next;
        bool byKeyboard;
    } questions[] = {
        {u"rolePage"_s, u"pill_other"_s, Step::UseCase, false},
        {u"useCasePage"_s, u"pill_focus"_s, Step::Source, false},
        {u"sourcePage"_s, u"pill_producthunt"_s, Step::SignIn, true},
    };
    for (const auto& q : questions) {
        ASSERT_TRUE(processEventsUntil([&] { return find(q.page) != nullptr; })) << q.page.toStdString();
        // Relies on consecutive Step values: for "rolePage" the next step is UseCase, and one less
        // is Role.
        EXPECT_EQ(int(state->step()), int(q.next) - 1);
        if (q.byKeyboard) {
            QQuickItem* pill = find(q.pill);
            ASSERT_TRUE(pill);
            pill->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&view, Qt::Key_Space);
            ASSERT_TRUE(pill->property("selected").toBool()) << q.pill.toStdString();
        } else {
            click(q.pill);
        }
        // Cuts off "Page" for the file name: "useCasePage" becomes "useCase".
        shoot(q.page.chopped(4));
        QTest::keyClick(&view, Qt::Key_Return);
        ASSERT_EQ(state->step(), q.next);
    }
    EXPECT_EQ(state->role(), u"other"_s);

    // sign-in: the address typed into the focused field, the code the backend sent
    ASSERT_TRUE(processEventsUntil([&] { return find(u"signInPage"_s) != nullptr; }));
    ASSERT_TRUE(find(u"skipButton"_s));
    // The blanks and capitals are deliberate: the state must trim and lower-case the address, and
    // the code is looked up under the cleaned form.
    typeText(view, u"  Ada@Example.com"_s);
    EXPECT_TRUE(state->canContinue());
    shoot(u"sign-in"_s);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return state->codeSignIn()->step() == EmailCodeSignIn::Step::Code; }));
    EXPECT_EQ(state->codeSignIn()->email(), u"ada@example.com"_s);
    const QString code = env.backend.lastCode(u"ada@example.com"_s);
    ASSERT_EQ(code.size(), 6);
    ASSERT_TRUE(processEventsUntil([&] { return find(u"codeField"_s) != nullptr; }));
    // Adds a letter and an Arabic-Indic digit that the field must drop. With the code 123456 the
    // typed text is "x123٣456" and 123456 remains, so accepting any Unicode digit would fail here.
    typeText(view, u"x"_s + code.left(3) + u"٣"_s + code.mid(3));
    EXPECT_EQ(state->codeSignIn()->code(), code);
    shoot(u"sign-in-code"_s);

    // Scripted before the click, because completing the sign-in is what starts the upload.
    env.backend.script("POST", u"/profile"_s, {FakeBackend::Reply::empty(204)});
    click(u"primaryButton"_s);
    ASSERT_TRUE(processEventsUntil([&] { return state->done(); }));
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(defaults.boolean(u"pendro.onboarding.completed"_s), true);
    EXPECT_TRUE(env.posted.contains(u"pendroOnboardingCompleted"_s));
    // The state is done before the upload has necessarily ended, so the pending flag is checked
    // only once the request has arrived and the upload is idle.
    ASSERT_TRUE(processEventsUntil(
        [&] { return !upload.isRunning() && env.backend.requests("POST", "/profile").size() == 1; }));
    EXPECT_EQ(defaults.boolean(u"pendro.profile.pendingSync"_s), false);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}
