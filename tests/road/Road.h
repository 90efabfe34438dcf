#pragma once

#include "support/AccessibleApp.h"

#include "support/FakeBackend.h"
#include "support/PrivateKeyring.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The real app, built to talk to a backend on this machine, started the way a
// newcomer starts it: a fresh home and XDG folders, a session bus of its own with
// an unlocked keyring, the test program's X server, and the local backend on the
// port the app was built for. It is driven with real X input (xdotool) and read
// through what it shows (its accessible objects and screenshots); its files and
// the backend's records are checked at the end.
class Road : public ::testing::Test
{
protected:
    using Node = AccessibleApp::Node;
    using Screen = QList<Node>;

    // Screenshots are named "<shotPrefix>-NN-<step>.png". `app`: the build driven,
    // by default the one built for the test's backend.
    explicit Road(QString shotPrefix, QString app = QStringLiteral(PENDRO_ROAD_APP));
    ~Road() override;

    void SetUp() override;
    void TearDown() override;

    static inline const QString email = QStringLiteral("road.tester@example.com");

    // ---- the app ----
    ::testing::AssertionResult launch();
    // Waits for the app to end on its own.
    ::testing::AssertionResult waitForExit(const QString& step);
    QProcess& app() { return m_app; }
    // The app's data folder (XDG_DATA_HOME/Pendro) and its defaults file.
    QString dataFolder() const;
    QString homeFolder() const { return m_env.value(QStringLiteral("HOME")); }
    QString defaultsFile() const;
    FakeBackend& backend() { return *m_backend; }

    // ---- real input, to the app's window ----
    // xdotool key names: "Return", "ctrl+k"; several, pressed one after the other,
    // separated by spaces: "Escape ctrl+k"
    ::testing::AssertionResult press(const QString& keys);
    ::testing::AssertionResult type(const QString& text);
    // Presses Tab until the focused object is `wanted`, each press waiting for the
    // focus to move.
    ::testing::AssertionResult tabTo(const QString& step, const std::function<bool(const Node&)>& wanted);

    // ---- waiting for conditions, each with a generous limit ----
    // Until `done` holds, asked every tenth of a second; a failure names the step,
    // says what was seen, and comes at once should the app end meanwhile.
    ::testing::AssertionResult waitFor(const QString& step, const std::function<bool()>& done,
                                       const std::function<QString()>& whatWasSeen = {});
    // Until what the app shows satisfies `shows`.
    ::testing::AssertionResult waitForScreen(const QString& step, const std::function<bool(const Screen&)>& shows);
    // Until an object named `text` shows.
    ::testing::AssertionResult waitForText(const QString& step, const QString& text);

    // What the app shows now, asked once.
    Screen screen() const { return m_accessible.snapshot(); }

    // Saves a screenshot of the whole screen once the picture has settled.
    QString shot(const QString& step);

    // ---- the parts of the road the cases share ----
    // From the first page through the profile questions, answering the last, with a
    // screenshot of each page or none.
    ::testing::AssertionResult walkOnboarding(bool pictures = true);
    // The same, to the sign-in page that follows.
    ::testing::AssertionResult walkToSignIn(bool pictures = true);
    // On a sign-in form that shows: the e-mail, Return, the code the backend sent,
    // Return; a screenshot after each unless its name is empty.
    ::testing::AssertionResult signIn(const QString& step, const QString& shotAfterEmail, const QString& shotAfterCode);
    // Ctrl+K, the title, Return; waits for the task's card.
    ::testing::AssertionResult typeTask(const QString& title);
    // `typeTask`, then waits for the task to reach the backend and takes a screenshot.
    ::testing::AssertionResult startTypedTask(const QString& title, const QString& shotName);

    // ---- what the app and the backend hold ----
    QJsonArray stored(const QString& key) const; // rows of a collection in the defaults file
    QList<QJsonObject> remote(const QString& collection) const { return m_backend->records(email, collection); }

    // The operations waiting in an outbox queue of the defaults file, read while the
    // app runs; none when the file cannot be read.
    std::optional<qsizetype> queuedOperations(const QString& collection) const;
    // Until the signed-in user's queue and the signed-out one are empty in the file.
    ::testing::AssertionResult waitUntilAllSent(const QString& step);

    // What the running app holds open and only an orderly end (main() returning,
    // its objects destroyed) closes: the defaults database, whose write-ahead log
    // goes with the last connection. Checked before the test opens the file itself.
    ::testing::AssertionResult holdsItsFilesOpen() const;
    ::testing::AssertionResult endedInOrder() const;

    static bool shows(const Screen& screen, const QString& text);
    static std::optional<Node> focused(const Screen& screen);

private:
    QString toolError(const QProcess& tool) const;
    ::testing::AssertionResult runTool(const QStringList& arguments, const QString& what);
    QString appOutput() const;
    bool findWindow();

    QString m_prefix;
    QString m_appPath;
    int m_shots = 0;
    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    QString m_xdotool;
    QString m_a11yAddress;
    QString m_window;
    Screen m_screen;
    std::unique_ptr<PrivateKeyring> m_keyring;
    // Held while the backend listens on the port the app was built for.
    struct PortLock
    {
        int fd = -1;
        bool acquire(int port, std::chrono::milliseconds limit);
        ~PortLock();
    } m_portLock;
    std::unique_ptr<FakeBackend> m_backend;
    AccessibleApp m_accessible;
    QProcess m_app;
};
