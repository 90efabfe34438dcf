/*
 * Runs the whole application in a window against a fake backend and checks the sign-in page in the
 * main window, in the gate and in onboarding. Each test brings the app to the page it needs, by
 * notifications, by start options or by walking through onboarding, and finds the items by object
 * name. Changes reach the window through the event loop, so a test waits for a condition before it
 * reads an item. The two error tests note positions in the scene, cause an error, and compare
 * after the layout has settled again.
 */
#include "MainWindowFixture.h"

namespace {

// A session expiry selects the sign-in page inside the main window; once the
// token is gone the window's root becomes the sign-in gate with its own page.
TEST_F(MainWindowTest, TheSignInPageInTheWindowAndInTheGate)
{
    FakeBackend backend;
    RunningApp app(dir.path(), clock, {.backend = &backend});
    ASSERT_TRUE(app.window);
    // Searches anew at each call, since the page in the window and the page in the gate are
    // different items. Only a visible one counts; while there is none the result is null, which
    // the waits below allow for.
    const auto shownPage = [&]() -> QQuickItem* {
        for (auto* page : app.window->findChildren<QQuickItem*>(QStringLiteral("signInPage")))
            if (page->isVisible())
                return page;
        return nullptr;
    };
    // Needs a visible page, so it is called only after a wait has found one. A page without a
    // model reads as the email step.
    const auto shownView = [&] {
        auto* model = shownPage()->property("model").value<SignInPageModel*>();
        return model ? model->view() : SignInPageModel::View::EmailStep;
    };
    app.app->notifications().post(QString::fromLatin1(NotificationCenter::SessionExpired));
    ASSERT_TRUE(processEventsUntil([&] { return shownPage() != nullptr; }));
    EXPECT_EQ(shownPage()->property("layout").toString(), QStringLiteral("page"));
    EXPECT_EQ(shownView(), SignInPageModel::View::SignedIn); // still stored here

    // The token goes first and the notification second: the notification carries no state, so the
    // token has to be gone by the time the app reacts to it.
    app.app->tokens().keychainDelete(TokenStore::tokenAccount);
    app.app->notifications().post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    ASSERT_TRUE(processEventsUntil(
        [&] { return app.window->findChild<QQuickItem*>(QStringLiteral("signInGate")) != nullptr; }));
    // The layout is part of the condition because the page inside the main window bears the same
    // object name; "standalone" marks the one in the gate.
    ASSERT_TRUE(processEventsUntil(
        [&] { return shownPage() && shownPage()->property("layout").toString() == QStringLiteral("standalone"); }));
    EXPECT_EQ(shownView(), SignInPageModel::View::EmailStep);
    // the gate's window is the form alone: its field has the keyboard
    app.window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    QQuickItem* email = itemIn(shownPage(), QStringLiteral("emailField"));
    ASSERT_TRUE(email);
    EXPECT_TRUE(processEventsUntil([&] { return email->property("focused").toBool(); }));
}

// An error under the sign-in gate's field takes the line kept for it: the card,
// centred in the window, does not move.
TEST_F(MainWindowTest, AnErrorUnderTheGatesFieldLeavesTheCardWhereItIs)
{
    FakeBackend backend;
    // With no stored session the app opens on the gate, so no token has to be removed first.
    RunningApp app(dir.path(), clock, {.backend = &backend, .sessionStored = false});
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    QQuickItem* email = nullptr;
    // The condition also stores the field it finds. It waits for the focus too, or the keys typed
    // below could go nowhere.
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* gate = app.window->findChild<QQuickItem*>(QStringLiteral("signInGate"));
        return gate && (email = itemIn(gate, QStringLiteral("emailField"))) && email->property("focused").toBool();
    }));
    QQuickItem* gate = app.window->findChild<QQuickItem*>(QStringLiteral("signInGate"));
    QQuickItem* title = itemIn(gate, QStringLiteral("signInTitle"));
    QQuickItem* send = itemIn(gate, QStringLiteral("sendButton"));
    ASSERT_TRUE(title && send);
    // "ada" is no email address, so Return brings up the message about the address.
    for (const char c : {'a', 'd', 'a'})
        QTest::keyClick(app.window, c);
    // Positions are final only once pending layout work is done, so this wait comes before each
    // measurement.
    QQuickTest::qWaitForPolish(app.window);
    const QPointF titleAt = title->mapToScene({}), sendAt = send->mapToScene({});

    QTest::keyClick(app.window, Qt::Key_Return);
    QQuickItem* error = itemIn(gate, QStringLiteral("emailError"));
    ASSERT_TRUE(error);
    ASSERT_TRUE(processEventsUntil(
        [&] { return error->property("text").toString() == QLatin1String("Enter a valid email address."); }));
    EXPECT_TRUE(error->isVisible());
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_EQ(title->mapToScene({}), titleAt);
    EXPECT_EQ(send->mapToScene({}), sendAt);
    // The error has to lie between the field and the button, which shows that it fills the line
    // kept there and does not cover either of them.
    EXPECT_GT(error->mapToScene({}).y(), email->mapToScene({}).y());
    EXPECT_LT(error->mapToScene({}).y(), sendAt.y());
    app.saveScreenshots(QStringLiteral("gate-error"));
}

// So does an error under onboarding's sign-in field: the page, centred in the
// window, does not move.
TEST_F(MainWindowTest, AnErrorUnderOnboardingsSignInFieldLeavesThePageWhereItIs)
{
    FakeBackend backend;
    RunningApp app(dir.path(), clock, {.onboardingDone = false, .backend = &backend, .sessionStored = false});
    ASSERT_TRUE(app.window);
    OnboardingState& onboarding = app.app->onboarding();
    // Three steps lead past the opening pages and the questions follow; the ASSERT below stops the
    // test if onboarding is not at sign-in after that.
    for (int page = 0; page < 3; ++page)
        onboarding.primaryAction();
    answerTheQuestions(onboarding);
    ASSERT_EQ(onboarding.step(), OnboardingState::Step::SignIn);
    QQuickItem* page = nullptr;
    QQuickItem* email = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        page = app.window->findChild<QQuickItem*>(QStringLiteral("signInPage"));
        return page && page->isVisible() && (email = itemIn(page, QStringLiteral("emailField")));
    }));
    onboarding.codeSignIn()->setEmail(QStringLiteral("ada@example.com"));
    QQuickTest::qWaitForPolish(app.window);
    const QPointF emailAt = email->mapToScene({});

    // The reply has to be in place before the next action sends the request. The address is a
    // valid one, so the error comes from the server and not from a check of the field.
    backend.script("POST", QStringLiteral("/auth/otp/send"),
                   {FakeBackend::Reply::error(429, QStringLiteral("Too many requests"))});
    onboarding.primaryAction();
    QQuickItem* error = itemIn(page, QStringLiteral("signInError"));
    ASSERT_TRUE(error);
    // Waits for the error and for the end of the request, so the page is measured at rest and not
    // halfway through.
    ASSERT_TRUE(processEventsUntil(
        [&] { return !onboarding.codeSignIn()->error().isEmpty() && !onboarding.codeSignIn()->busy(); }));
    EXPECT_EQ(error->property("text").toString(), onboarding.codeSignIn()->error());
    EXPECT_TRUE(error->isVisible());
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_EQ(email->mapToScene({}), emailAt);
    app.saveScreenshots(QStringLiteral("onboarding-sign-in-error"));
}

} // namespace
