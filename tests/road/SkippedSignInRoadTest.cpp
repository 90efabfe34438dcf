// A newcomer who skips onboarding's sign-in and signs in later, from the sign-in
// page the app shows in place of its content until there is a session.
#include "Road.h"

#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"

namespace {

class SkippedSignInRoad : public Road
{
protected:
    SkippedSignInRoad() : Road(QStringLiteral("road-skip")) {}
};

TEST_F(SkippedSignInRoad, SkipsOnboardingsSignInThenSignsInFromTheSignInPage)
{
    ASSERT_TRUE(launch());
    ASSERT_TRUE(walkToSignIn(false));
    // "Skip for now" is a button of the bottom bar: Tab reaches it, Space presses it.
    ASSERT_TRUE(tabTo(QStringLiteral("onboarding's \"Skip for now\""),
                      [](const Node& n) { return n.name == QStringLiteral("Skip for now"); }));
    shot(QStringLiteral("skip-focused"));
    ASSERT_TRUE(press(QStringLiteral("space")));
    ASSERT_TRUE(waitForScreen(QStringLiteral("the sign-in page in place of the main window"), [](const Screen& s) {
        return shows(s, QStringLiteral("Sign in to Pendro")) && shows(s, QStringLiteral("Email"))
               && !shows(s, QStringLiteral("Task"));
    }));
    shot(QStringLiteral("sign-in-page"));
    EXPECT_TRUE(backend().requests("POST", "/auth/otp/send").isEmpty()) << "skipping sent a code";

    // The page, the window's one form, puts the focus in its field: what is typed
    // goes there.
    ASSERT_TRUE(signIn(QStringLiteral("the sign-in page"), QStringLiteral("email"), QStringLiteral("code")));
    ASSERT_TRUE(waitForScreen(QStringLiteral("the main window once signed in"), [](const Screen& s) {
        return shows(s, QStringLiteral("Task")) && shows(s, QStringLiteral("Account, ") + email);
    }));
    shot(QStringLiteral("home"));

    // The session works: a typed task reaches the backend and the outbox empties.
    const QString title = QStringLiteral("Answer support tickets");
    ASSERT_TRUE(startTypedTask(title, QStringLiteral("task")));
    ASSERT_TRUE(waitUntilAllSent(QStringLiteral("the outbox empties")));

    ASSERT_TRUE(press(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitForExit(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(app().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app().exitCode(), 0);
    EXPECT_TRUE(endedInOrder());

    const QJsonArray tasks = stored(SettingsKeys::tasks);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), title);
    const QList<QJsonObject> there = remote(QStringLiteral("tasks"));
    ASSERT_EQ(there.size(), 1);
    EXPECT_EQ(there[0].value(QStringLiteral("id")), tasks[0][QStringLiteral("id")]);
}

} // namespace
