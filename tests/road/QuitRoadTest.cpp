// The session's end from outside: the desktop asks the app to stop (SIGTERM, as at
// log-out or `kill`) while a task runs.
#include "Road.h"

#include "store/AppStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

class QuitRoad : public Road
{
protected:
    QuitRoad() : Road(QStringLiteral("road-quit")) {}
};

TEST_F(QuitRoad, SigtermWhileATaskRunsQuitsInOrder)
{
    // Two voice commands an earlier run recorded and did not send: too few to start
    // an upload of their own, they go with the quit.
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString voiceBuffer = dataFolder() + QStringLiteral("/voice-analytics-buffer.json");
    {
        QFile file(voiceBuffer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"id":"3B0E6C2A-9D41-4F7E-8A55-1C2D3E4F5A6B","timestamp":"2026-03-02T09:15:02Z",)"
                   R"("transcript":"start plan the sprint","action":"start","taskTitle":"Plan the sprint",)"
                   R"("method":"keyword","confidence":0.9,"resolvedLocally":true,"llmFallback":false,"latencyMs":12},)"
                   R"({"id":"7C1F0A3B-2E84-4D6A-9B07-5E6F7A8B9C0D","timestamp":"2026-03-02T09:40:11Z",)"
                   R"("transcript":"done","action":"done","taskTitle":"Plan the sprint","method":"keyword",)"
                   R"("confidence":0.95,"resolvedLocally":true,"llmFallback":false,"latencyMs":8}])");
    }
    QFile::setPermissions(voiceBuffer, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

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
    const QJsonArray tasks = stored(SettingsKeys::tasks);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), title);
    EXPECT_TRUE(tasks[0][QStringLiteral("isActive")].toBool());
    const QJsonArray entries = stored(SettingsKeys::timeEntries);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0][QStringLiteral("endedAt")].isUndefined() || entries[0][QStringLiteral("endedAt")].isNull());

    // The voice records reached the backend before the app ended, and its answer
    // was heard: nothing is left for the next run.
    const QList<FakeBackend::Request> uploads = backend().requests("POST", "/analytics/voice");
    ASSERT_EQ(uploads.size(), 1);
    QStringList sent;
    for (const QJsonValue event : uploads[0].json().value(QStringLiteral("events")).toArray())
        sent << event[QStringLiteral("id")].toString();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("3B0E6C2A-9D41-4F7E-8A55-1C2D3E4F5A6B"),
                                 QStringLiteral("7C1F0A3B-2E84-4D6A-9B07-5E6F7A8B9C0D")}));
    QFile left(voiceBuffer);
    if (left.open(QIODevice::ReadOnly))
        EXPECT_EQ(QJsonDocument::fromJson(left.readAll()).array().size(), 0) << "the answered records are gone";
}

} // namespace
