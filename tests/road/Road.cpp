/*
 * Drives the real application from outside, as a person at a keyboard would, inside a throwaway
 * home, session bus and keyring. SetUp() builds that world and a fake backend, launch() starts the
 * app in it, and keys then go in through xdotool while the accessibility bus tells what the window
 * shows. Each key press is followed by a wait for its visible effect before the next one depends
 * on it, since xdotool does not know when the app has handled a key. The environment filled in
 * SetUp() also gives the path helpers their folders, and the last snapshot is kept so that a
 * failure can print it. After the app has ended, its database and the state of its write-ahead log
 * show what it kept and how it closed.
 */
#include "Road.h"

#include "XServer.h"

#include "platform/SqliteUserDefaults.h"
#include "store/SyncOutbox.h"
#include "support/TestCertificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <iostream>

#include <fcntl.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// Generous limits: a loaded machine is slow, never wrong.
constexpr std::chrono::milliseconds stepLimit = std::chrono::seconds(60);
// The limit of a single xdotool call. waitFor() looks at its deadline between polls, not during
// one, so a hanging tool needs a bound of its own.
constexpr int toolLimitMs = 30'000;
// A focus order that comes round again without the wanted control would otherwise keep tabTo()
// pressing forever.
constexpr int mostTabs = 40;

std::string text(const QString& s)
{
    return s.toStdString();
}

// A pause inside a poll, the event loop running meanwhile (process ends, D-Bus replies).
void idle(int ms)
{
    // A plain sleep would not do: QProcess learns that the app ended through the event loop, and
    // waitFor() reads that state after each pause.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether something already listens there (another program, or a backend that
// another run left behind).
bool someoneListens(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With no socket to ask with, the port counts as taken, so SetUp() stops instead of starting a
    // backend on an unchecked port.
    if (fd < 0)
        return true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On the loopback address a port without a listener refuses at once, so this blocking connect
    // needs no timeout.
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

// What tabTo() compares to see that the focus moved. No focus gives an empty key, so the first
// control to take the focus counts as a move. Neighbouring controls have to differ in name or role
// for a step between them to be noticed.
QString nodeKey(const std::optional<AccessibleApp::Node>& node)
{
    return node ? QStringLiteral("%1|%2").arg(node->name).arg(node->role) : QString();
}

} // namespace

// Takes a lock shared by all processes that use the same temporary folder and port. False means
// either that the file could not be opened or that the limit passed; the caller's message names
// both.
bool Road::PortLock::acquire(int port, std::chrono::milliseconds limit)
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/pendro-road-port-%1.lock").arg(port));
    // Close-on-exec matters here: an flock belongs to the open file, so an app that inherited the
    // descriptor would hold the lock for as long as it ran, even after this test had closed its
    // own.
    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    QDeadlineTimer deadline(limit);
    // Asks without blocking and pauses between tries, so that the limit can be kept and events
    // still run; a blocking flock would ignore both.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (deadline.hasExpired())
            return false;
        idle(200);
    }
    return true;
}

// Closing the descriptor releases the lock. The file itself stays: were it removed, a waiting run
// could hold the lock of the deleted file while a third locked a new one of the same name.
Road::PortLock::~PortLock()
{
    if (fd >= 0)
        ::close(fd);
}

Road::Road(QString shotPrefix, QString app) : m_prefix(std::move(shotPrefix)), m_appPath(std::move(app)) {}

Road::~Road() = default;

// The order matters: folders come before the bus and keyring that use them, the bus before its
// address goes into the environment, the port lock before the port is probed, and the probe before
// the backend starts.
void Road::SetUp()
{
    if (!XServer::current()) {
        const QString why = XServer::unavailableReason();
        // A machine without an X server skips the test, while one whose server is there but did
        // not start fails it. The choice rests on the words of the reason, so rewording that text
        // changes the outcome.
        if (why.contains(QStringLiteral("not installed")))
            GTEST_SKIP() << text(why);
        FAIL() << "no X server for the road: " << text(why);
    }
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (m_xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    ASSERT_TRUE(m_root.isValid());

    // Only what the newcomer's desktop session would hold: a fresh home, its XDG
    // folders and a private runtime folder. Nothing of the user running the tests.
    QDir root(m_root.path());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString runtime = root.filePath(QStringLiteral("run"));
    const QString temporary = root.filePath(QStringLiteral("tmp"));
    for (const QString& dir :
         {home + QStringLiteral("/.local/share"), home + QStringLiteral("/.config/pulse"),
          home + QStringLiteral("/.local/state"), home + QStringLiteral("/.cache"), runtime, temporary})
        ASSERT_TRUE(QDir().mkpath(dir)) << text(dir);
    // mkpath() leaves the mode to the umask. The runtime folder has to be open to its owner alone,
    // as the XDG rules ask, and the home gets the same mode.
    for (const QString& dir : {home, runtime})
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No sound server here: the audio library must not start one of its own in the background.
    {
        // The enclosing block closes the file, which puts the line on disk before the app or the
        // keyring starts.
        QFile pulse(home + QStringLiteral("/.config/pulse/client.conf"));
        ASSERT_TRUE(pulse.open(QIODevice::WriteOnly));
        pulse.write("autospawn = no\n");
    }
    const QProcessEnvironment outside = QProcessEnvironment::systemEnvironment();
    // The app inherits these names and no others. Variables such as HOME, DISPLAY and the session
    // bus address get values of their own below, so the tester's real ones do not reach it.
    for (const char* kept : {"PATH", "LANG", "LANGUAGE", "LC_ALL", "TZ", "LD_LIBRARY_PATH", "QT_LOGGING_RULES"}) {
        const QString name = QString::fromLatin1(kept);
        if (outside.contains(name))
            m_env.insert(name, outside.value(name));
    }
    if (!m_env.contains(QStringLiteral("LANG")))
        m_env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    m_env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("TMPDIR"), temporary); // what the app leaves there goes with the test

    // Started once the home and runtime folders are in the environment. The bus address exists
    // only after start(), so it is added afterwards, for the app.
    m_keyring = std::make_unique<PrivateKeyring>(m_env);
    QString why;
    ASSERT_TRUE(m_keyring->start(&why)) << "the session's bus and keyring: " << text(why);
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_keyring->address());
    // The accessibility bus is separate from the session bus, which is asked for its address. The
    // answer is kept because launch() looks for the app there.
    const auto a11y = AccessibleApp::busAddress(m_keyring->address(), &why);
    ASSERT_TRUE(a11y) << text(why);
    m_a11yAddress = *a11y;

    m_env.insert(QStringLiteral("DISPLAY"), XServer::current()->display());
    // Keeps Qt on X11 even where the tester's own desktop is Wayland; xdotool and the screen grabs
    // work on this X display.
    m_env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // As with a screen reader running: the app answers on the accessibility bus.
    m_env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    // The app was built for this port. The backend listens the way cpp-httplib does
    // (SO_REUSEPORT), so a second one there would share its connections rather than
    // fail: road tests of other build folders on this machine wait for the port's
    // lock, and anything else listening there is said plainly (not by the backend's
    // abort).
    ASSERT_TRUE(m_portLock.acquire(PENDRO_ROAD_PORT, std::chrono::minutes(4)))
        << "the lock of port " << PENDRO_ROAD_PORT << " in the temporary folder could not be opened, or another "
        << "run of the road tests held it for four minutes";
    // Has to come before the backend is made, or the probe would find the backend itself.
    ASSERT_FALSE(someoneListens(PENDRO_ROAD_PORT))
        << "port " << PENDRO_ROAD_PORT << " is taken; configure another with -DPENDRO_ROAD_PORT=<port>";
    FakeBackend::Options options;
    options.port = PENDRO_ROAD_PORT;
    // Made anew for each test; launch() writes the authority's certificate to the path the app
    // reads, before the app starts.
    options.certificates = TestCertificates::create();
    m_backend = std::make_unique<FakeBackend>(options);

    // Pictures of an earlier run would pass for this one's.
    QDir shots(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    shots.mkpath(QStringLiteral("."));
    // The two digits keep one fixture from removing another's pictures: with the prefix "road",
    // road-01-home.png matches but road-local-01-home.png does not.
    for (const QString& old :
         shots.entryList({m_prefix + QStringLiteral("-[0-9][0-9]-*.png"), m_prefix + QStringLiteral("-failure.png")}))
        shots.remove(old);
}

// Runs after a skipped or failed SetUp() too, when the backend or the app may not exist, so it
// relies on the process state alone. The picture is taken before the app is stopped, while its
// window is still there.
void Road::TearDown()
{
    if (HasFailure()) {
        const QString picture = shot(QStringLiteral("failure"));
        std::cerr << "screenshot at the failure: " << text(picture) << "\n";
        if (!m_screen.isEmpty())
            std::cerr << "what the app showed last:\n" << text(describe(m_screen));
        std::cerr << "the app's output:\n" << text(appOutput()) << std::endl;
    }
    if (m_app.state() != QProcess::NotRunning) {
        // A polite request first, so the app can close its files; after ten seconds it is killed,
        // with up to five more for the process to be gone.
        m_app.terminate();
        if (!m_app.waitForFinished(10'000)) {
            m_app.kill();
            m_app.waitForFinished(5'000);
        }
    }
}

// Holds once SetUp() has filled the environment. The folder need not exist yet: tests that leave
// files from an earlier run create it before launch().
QString Road::dataFolder() const
{
    return m_env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Pendro");
}

QString Road::defaultsFile() const
{
    return dataFolder() + QStringLiteral("/defaults.sqlite");
}

// QProcess empties the output file at each start, so after a second launch this is the second
// run's output alone, with standard error mixed in.
QString Road::appOutput() const
{
    QFile log(m_root.filePath(QStringLiteral("app-output.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(none)");
    return QString::fromLocal8Bit(log.readAll());
}

// May be called again once the app has ended: the same home is used, so the second start finds
// what the first one stored. It returns when the window is there, has the keyboard and can be
// read, so keys may follow at once.
AssertionResult Road::launch()
{
    // The authority the app was built to trust, made for this run.
    QSaveFile ca(QStringLiteral(PENDRO_ROAD_CA));
    // commit() renames a finished file into place, so a reader finds the old certificate or the
    // new one, not half of one. This comes before the start because the app needs it to trust the
    // backend.
    if (!ca.open(QIODevice::WriteOnly) || ca.write(m_backend->certificates().caPem) < 0 || !ca.commit())
        return AssertionFailure() << "cannot write the test authority to " << PENDRO_ROAD_CA;

    m_app.setProcessEnvironment(m_env);
    m_app.setWorkingDirectory(m_env.value(QStringLiteral("HOME")));
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.setStandardOutputFile(m_root.filePath(QStringLiteral("app-output.log")));
    m_app.setStandardInputFile(QProcess::nullDevice());
    // should the test program die, the app goes with it
    m_app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_app.start(m_appPath, {});
    if (!m_app.waitForStarted(30'000))
        return AssertionFailure() << "the app did not start: " << text(m_app.errorString());

    if (AssertionResult shown = waitFor(QStringLiteral("the app's window appears"), [&] { return findWindow(); });
        !shown)
        return shown;
    // No window manager: the keyboard focus is given to the window directly.
    if (AssertionResult focused = runTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window},
                                          QStringLiteral("focusing the app's window"));
        !focused)
        return focused;
    return waitFor(QStringLiteral("the app answers on the accessibility bus"),
                   [&] { return m_accessible.find(m_a11yAddress, m_app.processId()); });
}

// One try, repeated by waitFor(): finding no window is the normal answer while the app starts, so
// the tool's exit code is not looked at. It leaves the window's id in m_window for the focus step.
bool Road::findWindow()
{
    QProcess find;
    // The tool runs in the tester's environment with the display replaced; the reduced one in
    // m_env is for the app.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), XServer::current()->display());
    find.setProcessEnvironment(env);
    find.start(m_xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(m_app.processId()), QStringLiteral("--name"), QStringLiteral("^Pendro$")});
    if (!find.waitForFinished(toolLimitMs))
        find.kill();
    // One id per line is printed, and the first is taken: "4194311\n4194315\n" gives "4194311". No
    // output gives an empty id, and so false.
    m_window = QString::fromLatin1(find.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    return !m_window.isEmpty();
}

// waitForFinished() also returns false for a process that had already ended, which the second test
// lets pass as success. How the app ended is left to the caller to check.
AssertionResult Road::waitForExit(const QString& step)
{
    if (!m_app.waitForFinished(int(stepLimit.count())) && m_app.state() != QProcess::NotRunning)
        return AssertionFailure() << "the app still runs a minute after " << text(step);
    return AssertionSuccess();
}

QString Road::toolError(const QProcess& tool) const
{
    return QStringLiteral("exit %1, %2").arg(tool.exitCode()).arg(tool.errorString());
}

// Returns once the keys are sent, not once the app has handled them, which is why callers wait for
// the screen afterwards.
AssertionResult Road::runTool(const QStringList& arguments, const QString& what)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), XServer::current()->display());
    tool.setProcessEnvironment(env);
    tool.start(m_xdotool, arguments);
    // False also when the tool could not be started, so that case gets this message too. The wait
    // after kill() lets the process go before the QProcess is destroyed.
    if (!tool.waitForFinished(toolLimitMs)) {
        tool.kill();
        tool.waitForFinished();
        return AssertionFailure() << "xdotool did not finish " << text(what);
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return AssertionFailure() << "xdotool failed " << text(what) << " (" << text(toolError(tool))
                                  << "): " << tool.readAllStandardError().toStdString();
    return AssertionSuccess();
}

// Spaces separate keys: "Tab Tab" presses Tab twice, "ctrl+q" is one chord. The space bar must
// therefore be given by its name, "space"; a blank string would leave no key at all.
AssertionResult Road::press(const QString& keys)
{
    return runTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")}
                       + keys.split(u' ', Qt::SkipEmptyParts),
                   QStringLiteral("pressing ") + keys);
}

// The text is one argument and passes no shell, so spaces and quotes in a title need no escaping.
AssertionResult Road::type(const QString& typed)
{
    return runTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), typed},
                   QStringLiteral("typing \"") + typed + QLatin1Char('"'));
}

// The condition is tried before the app's state and the deadline, so something already true
// succeeds at once, and something that came true in the last pause still counts. The description
// of what was seen is built only when time runs out.
AssertionResult Road::waitFor(const QString& step, const std::function<bool()>& done,
                              const std::function<QString()>& whatWasSeen)
{
    // The app's end breaks off the wait only if it was running at the start; a wait begun after
    // the app has ended still gets its full time.
    const bool appWasRunning = m_app.state() != QProcess::NotRunning;
    QDeadlineTimer deadline(stepLimit);
    while (!done()) {
        if (appWasRunning && m_app.state() == QProcess::NotRunning)
            return AssertionFailure() << "the app ended (status " << m_app.exitCode()
                                      << ") while waiting for: " << text(step);
        if (deadline.hasExpired())
            return AssertionFailure() << "not within " << stepLimit.count() / 1000 << " s: " << text(step)
                                      << (whatWasSeen ? "\n" + text(whatWasSeen()) : std::string());
        idle(100);
    }
    return AssertionSuccess();
}

AssertionResult Road::waitForScreen(const QString& step, const std::function<bool(const Screen&)>& condition)
{
    return waitFor(
        step,
        [&] {
            // Kept beyond the wait: tabTo() goes on from this snapshot, and TearDown() prints it
            // after a failure.
            m_screen = m_accessible.snapshot();
            return condition(m_screen);
        },
        [&] {
            const QString error = m_accessible.lastError();
            return QStringLiteral("what the app showed:\n") + describe(m_screen)
                   + (error.isEmpty() ? QString() : QStringLiteral("(not all of it answered: ") + error + u')');
        });
}

AssertionResult Road::waitForText(const QString& step, const QString& wanted)
{
    return waitForScreen(step, [&](const Screen& screen) { return shows(screen, wanted); });
}

// Looks before it presses, so a control that already has the focus costs no Tab. Waiting for the
// focus to move after each press keeps a slow app from receiving several Tabs at once and running
// past the control.
AssertionResult Road::tabTo(const QString& step, const std::function<bool(const Node&)>& wanted)
{
    m_screen = m_accessible.snapshot();
    for (int presses = 0; presses < mostTabs; ++presses) {
        const std::optional<Node> now = focused(m_screen);
        if (now && wanted(*now))
            return AssertionSuccess();
        if (AssertionResult pressed = press(QStringLiteral("Tab")); !pressed)
            return pressed;
        const QString before = nodeKey(now);
        if (AssertionResult moved = waitForScreen(step + QStringLiteral(" (the focus moves on Tab)"),
                                                  [&](const Screen& s) { return nodeKey(focused(s)) != before; });
            !moved)
            return moved;
    }
    return AssertionFailure() << mostTabs << " presses of Tab never reached " << text(step) << "\n"
                              << text(describe(m_screen));
}

// Compares whole names: "Order timber" is not found in "Resume Order timber". Nodes in the tree
// that are not showing do not count, so tests can also use this to ask that a page has gone.
bool Road::shows(const Screen& screen, const QString& wanted)
{
    return std::any_of(screen.cbegin(), screen.cend(), [&](const Node& n) { return n.showing() && n.name == wanted; });
}

std::optional<AccessibleApp::Node> Road::focused(const Screen& screen)
{
    // A focus scope that holds the focus reports it too (a list around its focused
    // card): the innermost one, last in reading order, is what has it.
    for (auto it = screen.crbegin(); it != screen.crend(); ++it)
        if (it->focused())
            return *it;
    return std::nullopt;
}

// Grabs the whole display, dialogs included. Each round waits 150 ms, so a picture that keeps
// changing gets at most seven rounds within the second.
QString Road::shot(const QString& step)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QString();
    // The page's fade-in (a quarter of a second) and its frames come after what the
    // app reports: the picture is taken once two grabs agree or, as the background
    // and a running clock keep moving, after a second.
    QImage picture = screen->grabWindow(0).toImage();
    QDeadlineTimer settle(std::chrono::seconds(1));
    while (!settle.hasExpired()) {
        idle(150);
        QImage next = screen->grabWindow(0).toImage();
        const bool same = next == picture;
        picture = std::move(next);
        if (same)
            break;
    }
    // The failure picture has a fixed name and takes no number. Others count up within the test:
    // the third, of the permissions page, becomes road-03-permissions.png.
    const QString name =
        step == u"failure"
            ? QStringLiteral("%1-failure.png").arg(m_prefix)
            : QStringLiteral("%1-%2-%3.png").arg(m_prefix).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(step);
    const QString path = QDir(QStringLiteral(PENDRO_SCREENSHOT_DIR)).filePath(name);
    picture.save(path);
    return path;
}

// Opens the database with the app's own reader, so it is for use after the app has ended;
// queuedOperations() is the one for a running app. A row that is not a JSON object still adds an
// empty object, which keeps the number of rows true.
QJsonArray Road::stored(const QString& key) const
{
    SqliteUserDefaults reader(defaultsFile());
    QJsonArray rows;
    reader.readRows(key, [&](const QString&, QByteArrayView bytes) {
        rows.append(QJsonDocument::fromJson(bytes.toByteArray()).object());
    });
    return rows;
}

// ---- the parts of the road ----

AssertionResult Road::walkToSignIn(bool pictures)
{
    if (AssertionResult walked = walkOnboarding(pictures); !walked)
        return walked;
    return waitForText(QStringLiteral("onboarding's sign-in page"), QStringLiteral("Save your work to the cloud"));
}

// Needs a home where onboarding was not yet done. It ends with the last Return and waits for
// nothing after it, because what follows depends on the build: a sign-in page, or the main window
// where no backend is named.
AssertionResult Road::walkOnboarding(bool pictures)
{
    const struct
    {
        QString heading;
        QString shot;
    } pages[] = {
        {QStringLiteral("Welcome to Pendro"), QStringLiteral("welcome")},
        {QStringLiteral("How time logging works"), QStringLiteral("how-it-works")},
        {QStringLiteral("Grant permissions"), QStringLiteral("permissions")},
    };
    for (const auto& page : pages) {
        if (AssertionResult shown =
                waitForText(QStringLiteral("onboarding's page \"") + page.heading + u'"', page.heading);
            !shown)
            return shown;
        if (pictures)
            shot(page.shot);
        // Pressed only after this page's heading shows; sent earlier, it could land on the page
        // before.
        if (AssertionResult pressed = press(QStringLiteral("Return")); !pressed)
            return pressed;
    }
    // The profile questions: Tab to an answer, Space picks it, Return goes on.
    const struct
    {
        QString heading;
        QString answer;
        QString shot;
    } questions[] = {
        {QStringLiteral("What do you do?"), QStringLiteral("Engineer / Developer"), QStringLiteral("role")},
        {QStringLiteral("Why are you here?"), QStringLiteral("Understand where my time goes"),
         QStringLiteral("use-case")},
        {QStringLiteral("How did you hear about us?"), QStringLiteral("Friend or colleague"), QStringLiteral("source")},
    };
    for (const auto& question : questions) {
        const QString step = QStringLiteral("the question \"") + question.heading + u'"';
        if (AssertionResult shown = waitForText(step, question.heading); !shown)
            return shown;
        if (AssertionResult reached = tabTo(step + QStringLiteral(": the answer \"") + question.answer + u'"',
                                            [&](const Node& n) { return n.name == question.answer; });
            !reached)
            return reached;
        if (AssertionResult pressed = press(QStringLiteral("space")); !pressed)
            return pressed;
        if (AssertionResult chosen =
                waitForScreen(step + QStringLiteral(": Space picks \"") + question.answer + u'"',
                              [&](const Screen& screen) {
                                  // The answer's name is on the page before it is picked, so its
                                  // checked state is what proves the pick. Return waits for that.
                                  return std::any_of(screen.cbegin(), screen.cend(), [&](const Node& n) {
                                      return n.name == question.answer && n.checked();
                                  });
                              });
            !chosen)
            return chosen;
        if (pictures)
            shot(question.shot);
        if (AssertionResult pressed = press(QStringLiteral("Return")); !pressed)
            return pressed;
    }
    return AssertionSuccess();
}

// An empty picture name leaves that picture out. It returns after the last Return, so the caller
// waits for whatever page the sign-in leads to.
AssertionResult Road::signIn(const QString& step, const QString& shotAfterEmail, const QString& shotAfterCode)
{
    // The e-mail field takes the focus as the form appears, in the same turn of the
    // app's event loop: keys typed after the form showed reach it. (The field does
    // not report its focus to assistive technology, so that is not waited for.)
    if (AssertionResult typed = type(email); !typed)
        return typed;
    if (!shotAfterEmail.isEmpty())
        shot(shotAfterEmail);
    if (AssertionResult pressed = press(QStringLiteral("Return")); !pressed)
        return pressed;
    QString code;
    // The condition fills the code as it polls, so once the wait succeeds the code is ready to
    // type. It is read straight from the fake backend, in place of a mailbox.
    if (AssertionResult sent = waitFor(step + QStringLiteral(": the backend sends a one-time code to ") + email,
                                       [&] { return !(code = m_backend->lastCode(email)).isEmpty(); });
        !sent)
        return sent;
    if (AssertionResult asked =
            waitForText(step + QStringLiteral(": the form asks for the code"), QStringLiteral("One-time code"));
        !asked)
        return asked;
    if (AssertionResult typed = type(code); !typed)
        return typed;
    if (!shotAfterCode.isEmpty())
        shot(shotAfterCode);
    return press(QStringLiteral("Return"));
}

AssertionResult Road::typeTask(const QString& title)
{
    if (AssertionResult pressed = press(QStringLiteral("ctrl+k")); !pressed)
        return pressed;
    // Without this wait the first letters could go to whatever had the focus before.
    if (AssertionResult focusedField = waitForScreen(QStringLiteral("Ctrl+K focuses the task field"),
                                                     [](const Screen& s) {
                                                         const auto f = focused(s);
                                                         return f && f->name == u"Task";
                                                     });
        !focusedField)
        return focusedField;
    if (AssertionResult typed = type(title); !typed)
        return typed;
    if (AssertionResult pressed = press(QStringLiteral("Return")); !pressed)
        return pressed;
    return waitForText(QStringLiteral("the day's list shows \"") + title + u'"', title);
}

// Adds the trip to the backend to typeTask(), so it suits builds that have one and a signed-in
// user. The title must be new to the backend: an older task of the same name would end the wait at
// once.
AssertionResult Road::startTypedTask(const QString& title, const QString& shotName)
{
    if (AssertionResult typed = typeTask(title); !typed)
        return typed;
    if (AssertionResult sent = waitFor(QStringLiteral("the task \"") + title + QStringLiteral("\" reaches the backend"),
                                       [&] {
                                           const auto tasks = remote(QStringLiteral("tasks"));
                                           return std::any_of(tasks.cbegin(), tasks.cend(), [&](const QJsonObject& t) {
                                               return t.value(QStringLiteral("title")).toString() == title;
                                           });
                                       });
        !sent)
        return sent;
    shot(shotName);
    return AssertionSuccess();
}

// Nothing and zero mean different things: no value says that the database could not be read, for
// instance before it exists, while 0 is an empty queue.
std::optional<qsizetype> Road::queuedOperations(const QString& collection) const
{
    // Read-only and apart from the app's own reader (which would set a file it found
    // damaged aside): the app keeps writing meanwhile.
    sqlite3* db = nullptr;
    std::optional<qsizetype> count;
    if (sqlite3_open_v2(QFile::encodeName(defaultsFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        // A lock held by the writing app is waited out for up to five seconds before the read
        // gives up.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* select = nullptr;
        const QByteArray name = collection.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records WHERE collection = ?1", -1, &select, nullptr)
                == SQLITE_OK
            && sqlite3_bind_text(select, 1, name.constData(), int(name.size()), SQLITE_STATIC) == SQLITE_OK
            && sqlite3_step(select) == SQLITE_ROW)
            count = sqlite3_column_int64(select, 0);
        // The statement goes before the connection, which would refuse to close while one is open.
        // Both calls accept null, so the failed paths need no branch of their own.
        sqlite3_finalize(select);
    }
    // Closed even when opening failed, as SQLite usually hands out a handle then too.
    sqlite3_close(db);
    return count;
}

// Call it after the sign-in, as the queue is named by the user's id, looked up once here. Work
// queued before the sign-in sits under the empty id, so both must be empty. An unreadable database
// does not equal 0 and keeps the wait going.
AssertionResult Road::waitUntilAllSent(const QString& step)
{
    const QString queue = OutboxRows::collectionForUser(m_backend->userIdOf(email));
    const QString signedOutQueue = OutboxRows::collectionForUser(QString());
    return waitFor(step, [&] { return queuedOperations(queue) == 0 && queuedOperations(signedOutQueue) == 0; });
}

// The defaults database's write-ahead log: there while the app has the file open,
// folded into the file and removed when the last connection closes. A process
// ended by a signal leaves it behind. (The data folder's instance lock tells
// nothing here: it is an flock, gone with the process however it ends, on a file
// that stays.)
AssertionResult Road::holdsItsFilesOpen() const
{
    // Asked before the quit, this gives endedInOrder() its meaning: the missing log proves a
    // proper close only if the log was there while the app ran.
    const QString log = defaultsFile() + QStringLiteral("-wal");
    if (!QFileInfo::exists(log))
        return AssertionFailure() << "the running app has no " << text(log);
    return AssertionSuccess();
}

// Ask after waitForExit() and before stored(): another connection that opens the database and
// closes last could fold the log in and hide that the app had left it.
AssertionResult Road::endedInOrder() const
{
    if (QFileInfo::exists(defaultsFile() + QStringLiteral("-wal")))
        return AssertionFailure() << "the defaults database was never closed: its write-ahead log is still there";
    return AssertionSuccess();
}
