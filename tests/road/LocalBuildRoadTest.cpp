// A build that names no backend, used for days: onboarding leads to the main window,
// typed tasks stay on this computer, an export goes through the app's own save
// dialog (the session has no file chooser portal), and the next start opens on the
// main window with no sign-in in the way.
#include "Road.h"

#include "store/AppStore.h"
#include "store/SyncOutbox.h"

#include <QDir>
#include <QFile>

namespace {

class LocalBuildRoad : public Road
{
protected:
    LocalBuildRoad() : Road(QStringLiteral("road-local"), QStringLiteral(PENDRO_ROAD_LOCAL_APP)) {}
};

QStringList titlesOf(const QJsonArray& tasks)
{
    QStringList titles;
    for (const QJsonValue& task : tasks)
        titles << task[QStringLiteral("title")].toString();
    titles.sort();
    return titles;
}

TEST_F(LocalBuildRoad, OnboardsKeepsTasksHereExportsAndStartsAgainWithoutAGate)
{
    ASSERT_TRUE(launch());
    ASSERT_TRUE(walkOnboarding(false));
    ASSERT_TRUE(waitForScreen(QStringLiteral("the main window once the questions are answered"), [](const Screen& s) {
        return shows(s, QStringLiteral("Task")) && shows(s, QStringLiteral("Account, this computer"))
               && !shows(s, QStringLiteral("Save your work to the cloud"))
               && !shows(s, QStringLiteral("Sign in to Pendro"));
    }));
    shot(QStringLiteral("home"));

    const QString first = QStringLiteral("Sketch the garden shed");
    const QString second = QStringLiteral("Order timber");
    ASSERT_TRUE(typeTask(first));
    ASSERT_TRUE(typeTask(second));
    shot(QStringLiteral("tasks"));

    // The month's report, exported to CSV: no portal answers on this session's bus,
    // so the app's own dialog asks, its name field first; Return saves there.
    ASSERT_TRUE(tabTo(QStringLiteral("the sidebar's Reports"),
                      [](const Node& n) { return n.name == QStringLiteral("Reports"); }));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(waitForText(QStringLiteral("the reports page"), QStringLiteral("Export CSV")));
    ASSERT_TRUE(
        tabTo(QStringLiteral("the CSV export"), [](const Node& n) { return n.name == QStringLiteral("Export CSV"); }));
    ASSERT_TRUE(press(QStringLiteral("space")));
    ASSERT_TRUE(waitForScreen(QStringLiteral("the app's own save dialog"), [](const Screen& s) {
        const auto field = focused(s);
        return field && field->name == QStringLiteral("File name")
               && shows(s, QStringLiteral("Comma-separated values (*.csv)"));
    }));
    shot(QStringLiteral("save-dialog"));
    const QDir folder(homeFolder());
    ASSERT_TRUE(press(QStringLiteral("Return")));
    QString saved;
    ASSERT_TRUE(waitFor(QStringLiteral("the CSV file in the home folder"), [&] {
        const QStringList files = folder.entryList({QStringLiteral("pendro-*.csv")}, QDir::Files);
        saved = files.value(0);
        return !saved.isEmpty();
    }));
    QFile csv(folder.filePath(saved));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray exported = csv.readAll();
    EXPECT_TRUE(exported.startsWith("date,project,")) << exported.left(200).toStdString();
    // the first task's run, ended when the second started
    EXPECT_TRUE(exported.contains(first.toUtf8())) << exported.left(400).toStdString();
    shot(QStringLiteral("exported"));

    ASSERT_TRUE(press(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitForExit(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(app().exitCode(), 0);
    EXPECT_TRUE(endedInOrder());
    EXPECT_EQ(titlesOf(stored(SettingsKeys::tasks)), (QStringList{second, first}));
    // Kept for a later build that has a backend: at its first sign-in they upload,
    // and its first pull does not take the records they carry for gone.
    EXPECT_GT(queuedOperations(OutboxRows::collectionForUser(QString())).value_or(0), 0);
    EXPECT_TRUE(backend().requests().isEmpty()) << "a build without a backend sent a request";

    // Started again: straight to the main window, the tasks there, no sign-in page.
    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitForScreen(QStringLiteral("the main window at the next start"), [&](const Screen& s) {
        return shows(s, QStringLiteral("Task")) && shows(s, second) && shows(s, QStringLiteral("Resume ") + first)
               && !shows(s, QStringLiteral("Sign in to Pendro")) && !shows(s, QStringLiteral("Welcome to Pendro"));
    }));
    shot(QStringLiteral("started-again"));
    ASSERT_TRUE(press(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitForExit(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(app().exitCode(), 0);
    EXPECT_EQ(titlesOf(stored(SettingsKeys::tasks)), (QStringList{second, first}));
}

} // namespace
