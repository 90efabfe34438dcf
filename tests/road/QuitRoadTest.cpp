// The session's end from outside: the desktop asks the app to stop (SIGTERM, as at
// log-out or `kill`) while a task runs.
#include "Road.h"

#include "store/AppStore.h"

namespace {

class QuitRoad : public Road
{
protected:
    QuitRoad() : Road(QStringLiteral("road-quit")) {}
};

TEST_F(QuitRoad, SigtermWhileATaskRunsQuitsInOrder)
{
    ASSERT_TRUE(launch());
    ASSERT_TRUE(walkToSignIn(false));
    ASSERT_TRUE(signIn(QStringLiteral("onboarding's sign-in"), QString(), QString()));
    ASSERT_TRUE(waitForText(QStringLiteral("the main window after onboarding"), QStringLiteral("Task")));
    const QString title = QStringLiteral("Plan the sprint");
    ASSERT_TRUE(startTypedTask(title, QStringLiteral("running")));
    ASSERT_TRUE(waitUntilAllSent(QStringLiteral("the outbox empties")));
    ASSERT_TRUE(holdsItsFilesOpen());

    app().terminate();
    ASSERT_TRUE(waitForExit(QStringLiteral("SIGTERM")));
    // Not ended by the signal: the event loop quit, main() returned and its objects
    // were destroyed, each closing what it held.
    EXPECT_EQ(app().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app().exitCode(), 0);
    EXPECT_TRUE(endedInOrder());

    // The running task stays running, its entry open, for the next start.
    const QJsonArray tasks = stored(AppStore::tasksKey);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), title);
    EXPECT_TRUE(tasks[0][QStringLiteral("isActive")].toBool());
    const QJsonArray entries = stored(AppStore::entriesKey);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0][QStringLiteral("endedAt")].isUndefined() || entries[0][QStringLiteral("endedAt")].isNull());
}

} // namespace
