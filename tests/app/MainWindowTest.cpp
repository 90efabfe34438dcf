#include "ui/shell/AppNotices.h"
#include "app/Composition.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/home/HomeModels.h"
#include "ui/shell/RootModel.h"
#include "ui/shell/SidebarModel.h"
#include "ui/shell/Updater.h"
#include "app/WindowFront.h"
#include "ui/shell/WindowPlacement.h"
#include "platform/SettingsKeys.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "net/TokenStore.h"
#include "platform/AppearanceSource.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemEvents.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "support/Contrast.h"
#include "support/EventLoop.h"
#include "support/FakeBackend.h"
#include "support/FakeDesktop.h"
#include "telemetry/Analytics.h"
#include "ui/onboarding/OnboardingState.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceManager.h"
#include "support/ManualClock.h"
#include "support/QuickItems.h"
#include "ui/account/SignInPageModel.h"
#include "ui/account/SignInServices.h"
#include "ui/day/DayView.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/PendroColors.h"
#include "ui/design/ThemeManager.h"
#include "ui/dictionary/DictionaryPageModel.h"
#include "ui/projects/ProjectsPageModel.h"
#include "store/TimeTick.h"

#include <QCoro/QCoroTask>
#include <QAbstractAnimation>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtNumeric>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(PendroPlugin)

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The app as `main()` composes it, over one data folder and the fakes of the
// desktop, with onboarding done and a session stored: the main window shows the
// main content.
struct AppStart
{
    // None: as the data folder has it.
    std::optional<bool> onboardingDone = true;
    // The keyring answers nothing until the test releases it.
    bool keyringWaits = false;
    // The release feed and its trust; empty: the build does not check for updates.
    QString updateFeedUrl;
    std::optional<QSslConfiguration> updateFeedTls;
    // The backend to talk to, signed in as Ada; none: no backend, a made-up token.
    FakeBackend* backend = nullptr;
    // False: nothing in the keyring (and, without a backend, no e-mail stored either).
    bool sessionStored = true;
};

struct RunningApp
{
    explicit RunningApp(const QString& dir, ManualClock& clock, AppStart start = AppStart())
    {
        {
            SqliteUserDefaults before(Paths::defaultsFile());
            if (start.onboardingDone)
                before.setBool(SettingsKeys::onboardingCompleted, *start.onboardingDone);
            if (start.sessionStored)
                before.setString(SettingsKeys::authEmail, QStringLiteral("ada.lovelace@example.com"));
        }
        Composition::Inputs inputs;
        inputs.makeDesktop = [&](const UserDefaults&) {
            auto made = std::make_unique<FakeDesktop>(clock, dir + QStringLiteral("/recordings"));
            const QString token = start.backend ? start.backend->issueToken(QStringLiteral("ada.lovelace@example.com"))
                                                : QStringLiteral("session-token");
            if (start.sessionStored)
                made->keyring.putItem(QStringLiteral("pendro-tests"), TokenStore::tokenAccount, token.toUtf8());
            if (start.keyringWaits)
                made->keyring.holdReads();
            desktop = made.get();
            return made;
        };
        inputs.keychainService = QStringLiteral("pendro-tests");
        inputs.version = QStringLiteral("9.8.7");
        inputs.updateFeedUrl = start.updateFeedUrl;
        inputs.updateFeedTls = start.updateFeedTls;
        if (start.backend) {
            inputs.backendUrl = start.backend->baseUrl();
            inputs.backendTls = start.backend->clientTls();
        }
        app = std::make_unique<Composition>(std::move(inputs));
        if (!app->showWindow())
            return;
        window = app->window();
        // the store reads its records after the first frame, the session comes from the keyring
        processEventsUntil([&] {
            return app->store().isStarted() && (start.keyringWaits || app->root().root() != RootModel::Root::Starting);
        });
        QQuickTest::qWaitForPolish(window);
    }

    // Shown and active, as the user's window is.
    bool activate()
    {
        window->show();
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

    // The window as it is now, light and dark, saved as <name>-<mode>.png among the screenshots.
    void saveScreenshots(const QString& name)
    {
        QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
        for (const char* mode : {"light", "dark"}) {
            app->theme().setMode(QString::fromLatin1(mode));
            QQuickTest::qWaitForPolish(window);
            window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2.png").arg(name, QLatin1String(mode)));
        }
    }

    QObject* input() const { return window->findChild<QObject*>(QStringLiteral("taskInput")); }
    QQuickItem* list() const { return window->findChild<QQuickItem*>(QStringLiteral("cardList")); }

    // What the user does: types into the field and presses Return.
    void type(const QString& title)
    {
        input()->setProperty("text", title);
        QMetaObject::invokeMethod(input(), "accepted");
    }

    // The title and the duration of each card of the day's list in or near its
    // sight, top to bottom, once the window has laid them out.
    QStringList shownTexts() const
    {
        QCoreApplication::processEvents(); // the cards follow the store once per turn of the event loop
        QQuickTest::qWaitForPolish(window);
        QList<QQuickItem*> cards = list()->property("contentItem").value<QQuickItem*>()->childItems();
        // cards kept past the edges of the list's sight are out of the scene
        cards.removeIf([](QQuickItem* card) {
            return !card->objectName().startsWith(QStringLiteral("card-")) || !card->isVisible();
        });
        std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QStringList out;
        for (QQuickItem* card : std::as_const(cards))
            for (const char* name : {"title", "duration"}) {
                auto* text = card->findChild<QQuickItem*>(QString::fromLatin1(name));
                EXPECT_TRUE(text && text->isVisible()) << name;
                if (!text)
                    continue;
                // user data is never read as markup
                EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
                out << text->property("text").toString();
            }
        return out;
    }

    FakeDesktop* desktop = nullptr;
    std::unique_ptr<Composition> app;
    QQuickWindow* window = nullptr;
};

// A click in the middle of an item, once the window has laid it out (positioners and
// lists place their items when the window polishes them).
void clickOn(QQuickWindow* window, QQuickItem* item, Qt::KeyboardModifiers modifiers = {})
{
    ASSERT_TRUE(processEventsUntil([&] { return !QQuickTest::qIsPolishScheduled(window); }));
    QTest::mouseClick(window, Qt::LeftButton, modifiers, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// What another connection finds in the SQLite file.
QJsonArray storedArray(const QString& file, const QString& key)
{
    SqliteUserDefaults reader(file);
    QJsonArray rows;
    reader.readRows(key, [&](const QString&, QByteArrayView bytes) {
        rows.append(QJsonDocument::fromJson(bytes.toByteArray()).object());
    });
    return rows;
}

// What the analytics buffer holds: "<event>" or "<event> <page>", each with this build's version.
QStringList loggedEvents(Analytics& analytics)
{
    QStringList out;
    for (const Analytics::Entry& entry : analytics.buffered()) {
        const QString page = QJsonDocument::fromJson(entry.propsJSON.toUtf8()).object().value(u"page").toString();
        out << (page.isEmpty() ? entry.event : entry.event + u' ' + page);
        EXPECT_EQ(entry.appVersion.value_or(QString()), QStringLiteral("9.8.7")) << entry.event.toStdString();
    }
    return out;
}

// The shown items of that name under `root`, through the visual children.
QList<QQuickItem*> shownNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    for (QQuickItem* item : shownItemsOf(root, "QQuickItem"))
        if (item->objectName() == name)
            found.append(item);
    return found;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { Paths::setAppDataDirForTesting(dir.path()); }
    void TearDown() override { Paths::setAppDataDirForTesting(QString()); }
    QString file() const { return dir.filePath(QStringLiteral("defaults.sqlite")); }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate), QTimeZone::utc()};
};

// Every wire the app's start makes: the voice engine starts only once onboarding is
// done and stops when it is reset; the main content records "app_open" and each
// page's "screen_view" with this build's version; a hotkey being recorded cannot
// start a listening.
TEST_F(MainWindowTest, TheComposedAppStartsItsServicesOnlyOnceOnboardingIsDone)
{
    RunningApp app(dir.path(), clock, {.onboardingDone = false});
    ASSERT_TRUE(app.window);
    Composition& pendro = *app.app;
    EXPECT_EQ(pendro.root().root(), RootModel::Root::Onboarding);
    EXPECT_FALSE(pendro.voice().isSetUp());
    EXPECT_FALSE(app.desktop->fakeHotkeys.running) << "no hotkey while the user is onboarded";
    EXPECT_FALSE(pendro.updater().started());
    EXPECT_FALSE(app.desktop->fakeTray.shown);

    pendro.onboarding().hotkey()->startRecording();
    EXPECT_TRUE(pendro.voice().hotkeySuspended());
    pendro.onboarding().hotkey()->cancel();
    EXPECT_FALSE(pendro.voice().hotkeySuspended());
    EXPECT_TRUE(loggedEvents(pendro.analytics()).isEmpty());

    pendro.notifications().post(QString::fromLatin1(NotificationCenter::OnboardingCompleted));
    EXPECT_EQ(pendro.root().root(), RootModel::Root::Content);
    EXPECT_TRUE(pendro.voice().isSetUp());
    EXPECT_TRUE(app.desktop->fakeHotkeys.running);
    EXPECT_TRUE(pendro.updater().started());
    EXPECT_TRUE(app.desktop->fakeTray.shown);
    app.window->requestActivate();
    QTest::keyClick(app.window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(loggedEvents(pendro.analytics()),
              QStringList({QStringLiteral("app_open"), QStringLiteral("screen_view home"),
                           QStringLiteral("screen_view reports")}));

    pendro.notifications().post(QString::fromLatin1(NotificationCenter::OnboardingReset));
    EXPECT_EQ(pendro.root().root(), RootModel::Root::Onboarding);
    EXPECT_FALSE(pendro.voice().isSetUp());
    EXPECT_FALSE(app.desktop->fakeHotkeys.running);
    EXPECT_TRUE(app.desktop->fakeTray.shown) << "the tray item stays";
}

// The floating voice panel comes with the voice engine's set-up, follows its switch
// and goes with its tear-down.
TEST_F(MainWindowTest, TheVoicePanelFollowsTheVoiceEngine)
{
    const auto panel = []() -> QWindow* {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow* window : windows)
            if (window->title() == QStringLiteral("Pendro voice") && window->isVisible())
                return window;
        return nullptr;
    };
    RunningApp app(dir.path(), clock, {.onboardingDone = false});
    ASSERT_TRUE(app.window);
    Composition& pendro = *app.app;
    EXPECT_FALSE(panel()) << "not while the user is onboarded";
    pendro.notifications().post(QString::fromLatin1(NotificationCenter::OnboardingCompleted));
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->size(), QSize(420, 160));
    EXPECT_TRUE(panel()->flags().testFlags(Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                                           | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint));

    pendro.voice().setEnabled(false);
    EXPECT_FALSE(panel());
    pendro.voice().setEnabled(true);
    EXPECT_TRUE(panel());

    pendro.notifications().post(QString::fromLatin1(NotificationCenter::OnboardingReset));
    EXPECT_FALSE(panel());
    pendro.voice().setEnabled(true);
    EXPECT_FALSE(panel()) << "nothing to show until voice is set up again";
}

// Recording new push-to-talk keys holds the desktop's hotkey back only while the
// recorder is on screen: a closed or hidden window keeps its page, and used to
// keep the hotkey suspended for the rest of the run.
TEST_F(MainWindowTest, RecordingAHotkeyEndsWhenTheRecorderLeavesTheScreen)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    Composition& pendro = *app.app;
    VoiceManager& voice = pendro.voice();
    ContentViewModel& content = *pendro.root().content();
    FakeHotkeySource& hotkeys = app.desktop->fakeHotkeys;
    const HotkeySource::Modifiers stored = HotkeySource::Control | HotkeySource::Alt | HotkeySource::Shift;
    // Whether holding the stored keys reaches the voice engine.
    const auto hotkeyWorks = [&] {
        hotkeys.hold(stored);
        const bool held = voice.holdingHotkey();
        voice.cancelListening();
        hotkeys.hold({});
        return held;
    };

    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"window closed", [&] { app.window->close(); }},
        {"window hidden", [&] { app.window->hide(); }},
        {"page left", [&] { content.selectSectionByName(QStringLiteral("home")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!app.window->isVisible()) {
            app.window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
        }
        content.selectSectionByName(QStringLiteral("settings"));
        QQuickItem* change = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            change = itemIn(app.window->contentItem(), QStringLiteral("pickerChange"));
            return change && change->isVisible();
        }));
        clickOn(app.window, change);
        ASSERT_TRUE(voice.hotkeySuspended());
        EXPECT_FALSE(hotkeyWorks());

        c.leave();
        EXPECT_TRUE(processEventsUntil([&] { return !voice.hotkeySuspended(); }));
        EXPECT_TRUE(hotkeyWorks());
        EXPECT_FALSE(app.app->defaults().integer(SettingsKeys::hotkeyModifiers)) << "nothing stored";
    }
}

// The onboarding card's recorder alike.
TEST_F(MainWindowTest, RecordingAHotkeyDuringOnboardingEndsWithTheWindow)
{
    RunningApp app(dir.path(), clock, {.onboardingDone = false});
    ASSERT_TRUE(app.window);
    VoiceManager& voice = app.app->voice();
    app.window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    QTest::keyClick(app.window, Qt::Key_Return); // past the welcome
    QQuickItem* change = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        change = itemIn(app.window->contentItem(), QStringLiteral("changeHotkey"));
        return change && change->isVisible();
    }));
    clickOn(app.window, change);
    ASSERT_TRUE(app.app->onboarding().hotkey()->recording());
    ASSERT_TRUE(voice.hotkeySuspended());

    app.window->close();
    EXPECT_TRUE(processEventsUntil([&] { return !voice.hotkeySuspended(); }));
    EXPECT_FALSE(app.app->onboarding().hotkey()->recording());
}

// A keyring waiting for its unlock prompt never leaves an empty window: the gate's
// backdrop shows meanwhile, and a keyring that cannot answer leads to sign-in.
TEST_F(MainWindowTest, WhileTheKeyringIsReadTheGatesBackdropShowsAndAFailedReadLeadsToSignIn)
{
    FakeBackend backend;
    RunningApp app(dir.path(), clock, {.keyringWaits = true, .backend = &backend});
    ASSERT_TRUE(app.window);
    EXPECT_EQ(app.app->root().root(), RootModel::Root::Starting);
    auto* starting = app.window->findChild<QQuickItem*>(QStringLiteral("startingRoot"));
    ASSERT_TRUE(starting);
    EXPECT_TRUE(starting->isVisible());
    EXPECT_FALSE(starting->childItems().isEmpty()) << "the backdrop is drawn";

    app.desktop->keyring.setAvailable(false);
    app.desktop->keyring.releaseReads();
    EXPECT_TRUE(processEventsUntil([&] { return app.app->root().root() == RootModel::Root::SignInGate; }));
    EXPECT_TRUE(processEventsUntil([&] { return app.window->findChild<QQuickItem*>(QStringLiteral("signInPage")); }));
}

TEST_F(MainWindowTest, ATypedTitleStartsATaskThatSurvivesARestartAndASecondTitleSwitches)
{
    QString firstId;
    {
        RunningApp app(dir.path(), clock);
        ASSERT_TRUE(app.window);
        app.type(QStringLiteral("  Write the <b>report</b>\n"));
        EXPECT_EQ(app.input()->property("text").toString(), QString()) << "the field empties once the task runs";

        const QJsonArray tasks = storedArray(file(), AppStore::tasksKey);
        ASSERT_EQ(tasks.size(), 1);
        firstId = tasks[0][QStringLiteral("id")].toString();
        EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), QStringLiteral("Write the <b>report</b>"));
        EXPECT_TRUE(tasks[0][QStringLiteral("isActive")].toBool());
        const QJsonArray entries = storedArray(file(), AppStore::entriesKey);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0][QStringLiteral("taskId")].toString(), firstId);
        const QJsonArray logs = storedArray(file(), AppStore::logsKey);
        ASSERT_EQ(logs.size(), 1);
        EXPECT_EQ(logs[0][QStringLiteral("toTaskId")].toString(), firstId);
        EXPECT_EQ(app.app->outbox().pendingCount(), 3);

        // Shown as typed (markup is not rendered), with a live duration.
        EXPECT_EQ(app.shownTexts(), QStringList({QStringLiteral("Write the <b>report</b>"), QStringLiteral("0s")}));
        clock.advance(std::chrono::seconds(65));
        app.app->store().liveTicker().tick();
        EXPECT_EQ(app.shownTexts(), QStringList({QStringLiteral("Write the <b>report</b>"), QStringLiteral("1m 05s")}));

        app.type(QStringLiteral("   "));
        EXPECT_EQ(app.input()->property("text").toString(), QStringLiteral("   ")) << "nothing started, nothing cleared";
        EXPECT_EQ(app.app->store().tasks().size(), 1);
    }

    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    EXPECT_TRUE(processEventsUntil([&] { return app.list()->property("count").toInt() == 1; }))
        << "the stored task is listed once the store has read it";
    EXPECT_EQ(app.shownTexts().first(), QStringLiteral("Write the <b>report</b>"));
    EXPECT_EQ(app.app->outbox().pendingCount(), 3) << "the queue survives the restart too";

    clock.advance(std::chrono::seconds(10));
    app.type(QStringLiteral("Email"));
    const QJsonArray tasks = storedArray(file(), AppStore::tasksKey);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_FALSE(tasks[0][QStringLiteral("isActive")].toBool());
    EXPECT_TRUE(tasks[1][QStringLiteral("isActive")].toBool());
    const QJsonArray entries = storedArray(file(), AppStore::entriesKey);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0][QStringLiteral("durationMs")].toInteger(), 75'000);
    EXPECT_EQ(storedArray(file(), AppStore::logsKey).size(), 2);
    EXPECT_EQ(app.shownTexts(), QStringList({QStringLiteral("Email"), QStringLiteral("0s"), QStringLiteral("Write the <b>report</b>"),
                                             QStringLiteral("1m 15s")}));
    EXPECT_EQ(app.app->outbox().pendingCount(), 3 + 5);
}

// A long paste into the task field: the field holds what a title keeps, 500
// characters, so a key typed after it lands nowhere (and costs what a key into a
// 500-character field costs), and Return starts the task the field shows.
TEST_F(MainWindowTest, APasteLongerThanATitleKeepsWhatTheTitleKeeps)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    QString pasted;
    for (int i = 0; pasted.size() < 5000; ++i)
        pasted += QStringLiteral("word%1 ").arg(i);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(app.window, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return app.input()->property("activeFocus").toBool(); }));
    QTest::keyClick(app.window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(app.input()->property("text").toString(), pasted.left(500));
    QTest::keyClick(app.window, Qt::Key_X);
    EXPECT_EQ(app.input()->property("text").toString().size(), 500);

    QTest::keyClick(app.window, Qt::Key_Return);
    const QJsonArray tasks = storedArray(file(), AppStore::tasksKey);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), pasted.left(500).trimmed());
    EXPECT_EQ(app.input()->property("text").toString(), QString());
}

} // namespace

namespace {

// The data file stays locked by another program past the busy time-out: the task
// is kept in memory, the window says its changes could not be saved, the typed
// title stays in the field, and the retry saves it once the file is free.
TEST_F(MainWindowTest, AFailedSaveIsShownKeepsTheTitleAndIsRetried)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    QObject* banner = app.window->findChild<QObject*>(QStringLiteral("saveError"));
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->property("visible").toBool());
    {
        SqliteUserDefaults other(file());
        other.beginGroup(); // holds the write lock
        app.type(QStringLiteral("Call the bank\n"));
        other.endGroup();
    }
    EXPECT_EQ(app.input()->property("text").toString(), QStringLiteral("Call the bank\n")) << "the title stays";
    EXPECT_EQ(app.shownTexts().value(0), QStringLiteral("Call the bank")) << "kept in memory";
    EXPECT_TRUE(banner->property("visible").toBool());
    EXPECT_EQ(banner->property("text").toString(), AppStore::saveFailedMessage);
    EXPECT_EQ(banner->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(storedArray(file(), AppStore::tasksKey).isEmpty());
    QQuickTest::qWaitForPolish(app.window);
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    app.window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/main-window-save-error.png"));

    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(banner->property("visible").toBool());
    const QJsonArray tasks = storedArray(file(), AppStore::tasksKey);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), QStringLiteral("Call the bank"));
    EXPECT_EQ(app.app->outbox().pendingCount(), 3) << "and its operations are queued with it";
}

} // namespace

namespace {

// Home as the app opens it: the main window at its default size with the main
// content, Ctrl+Shift+S stopping the typed task, and pictures in both themes.
TEST_F(MainWindowTest, HomeAtItsDefaultSizeStopsTheRunningTaskWithCtrlShiftS)
{
    FakeBackend backend; // signed in: the sidebar shows the account
    RunningApp app(dir.path(), clock, {.backend = &backend});
    ASSERT_TRUE(app.window);
    EXPECT_EQ(app.window->size(), QSize(1200, 780));
    EXPECT_EQ(app.app->root().root(), RootModel::Root::Content);
    for (const char* name : {"sidebar", "homePage", "dayNavStrip", "inputBar", "dayListSlot"})
        EXPECT_TRUE(app.window->findChild<QObject*>(QString::fromLatin1(name))) << name;
    EXPECT_EQ(app.window->findChild<QObject*>(QStringLiteral("greeting"))->property("text").toString(),
              QStringLiteral("Good afternoon."));
    EXPECT_EQ(app.window->findChild<QObject*>(QStringLiteral("accountEmail"))->property("text").toString(),
              QStringLiteral("ada.lovelace@example.com"));

    app.type(QStringLiteral("Write the report"));
    ASSERT_TRUE(app.app->store().activeTask());
    app.window->show();
    app.window->requestActivate();
    QTest::keyClick(app.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(app.app->store().activeTask()) << "Ctrl+Shift+S stops the running task";
    QTest::keyClick(app.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(app.app->store().activeTask()) << "and pressed again resumes it";

    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const char* mode : {"light", "dark"}) {
        app.app->theme().setMode(QString::fromLatin1(mode));
        QQuickTest::qWaitForPolish(app.window);
        const QImage shot = app.window->grabWindow();
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(1200, 780));
        shot.save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/home-%1.png").arg(QLatin1String(mode)));
    }
}

// Messages the user must acknowledge come one at a time in a dialog over the
// window; Return and Escape both acknowledge, and the next one follows.
TEST_F(MainWindowTest, NoticesAreShownOneAtATimeUntilAcknowledged)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    const QString first = QStringLiteral("Pendro's data file was damaged and could not be read. It was kept as "
                                         "\"/tmp/a/Pendro/defaults.sqlite.damaged-20240502T120000\" and Pendro "
                                         "started with a fresh one.");
    const QString second = QStringLiteral("<b>not markup</b>");
    app.app->notices().post(QStringLiteral("Pendro"), first);
    app.app->notices().post(QStringLiteral("Pendro"), second);
    QQuickTest::qWaitForPolish(app.window);

    const auto shownMessage = [&]() -> QString {
        const auto dialog = [&] { return app.window->findChild<QObject*>(QStringLiteral("noticeDialog")); };
        if (!app.app->notices().pending()) // nothing left to read: no dialog stays open
            return processEventsUntil([&] { return !dialog() || !dialog()->property("opened").toBool(); })
                       ? QStringLiteral("(none)")
                       : QStringLiteral("(still open)");
        EXPECT_TRUE(processEventsUntil([&] { return dialog() && dialog()->property("opened").toBool(); }));
        // the day page has a dialog of its own: look inside this one
        auto* content = dialog()->property("contentItem").value<QQuickItem*>();
        auto* text = content->findChild<QQuickItem*>(QStringLiteral("confirmMessage"));
        EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_FALSE(text->property("truncated").toBool()) << "the whole message is in sight";
        EXPECT_FALSE(content->findChild<QQuickItem*>(QStringLiteral("confirmCancel"))->isVisible()) << "one answer only";
        return text->property("text").toString();
    };
    EXPECT_EQ(shownMessage(), first);
    app.saveScreenshots(QStringLiteral("notice"));
    QTest::keyClick(app.window, Qt::Key_Return);
    EXPECT_EQ(shownMessage(), second);
    QTest::keyClick(app.window, Qt::Key_Escape);
    EXPECT_FALSE(app.app->notices().pending());
    EXPECT_EQ(shownMessage(), QStringLiteral("(none)"));
}

// While the delete confirmation or a notice is up the window's shortcuts wait: the
// keys are the dialog's, the focus stays in it, and neither Escape nor Return
// deletes. Once it is closed the shortcuts work again.
TEST_F(MainWindowTest, ShortcutsWaitWhileADialogIsUp)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    app.type(QStringLiteral("Write the report"));
    const QString report = app.app->store().activeTask()->id;
    clock.advance(std::chrono::seconds(1));
    app.type(QStringLiteral("Email"));
    const QString email = app.app->store().activeTask()->id;
    ContentViewModel* content = app.app->root().content();
    ASSERT_TRUE(content);

    const auto opened = [&](const char* name) -> QObject* {
        QObject* dialog = nullptr;
        const bool open = processEventsUntil([&] {
            dialog = app.window->findChild<QObject*>(QString::fromLatin1(name));
            return dialog && dialog->property("opened").toBool();
        });
        return open ? dialog : nullptr;
    };
    const struct
    {
        const char* dialog;
        std::function<void()> open;
    } dialogs[] = {
        {"deleteConfirm",
         [&] {
             QQuickItem* card = nullptr;
             ASSERT_TRUE(processEventsUntil([&] {
                 return (card = itemIn(app.window->contentItem(), QStringLiteral("card-") + report)) && card->isVisible();
             }));
             QQuickItem* button = itemIn(card, QStringLiteral("deleteTask"));
             ASSERT_TRUE(button);
             clickOn(app.window, button);
         }},
        {"noticeDialog", [&] { app.app->notices().post(QStringLiteral("Pendro"), QStringLiteral("Something to read.")); }},
    };
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } shortcuts[] = {
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_2, Qt::ControlModifier},
        {Qt::Key_5, Qt::ControlModifier},                     {Qt::Key_K, Qt::ControlModifier},
    };
    for (const auto& d : dialogs) {
        for (const Qt::Key answer : {Qt::Key_Escape, Qt::Key_Return}) {
            SCOPED_TRACE(testing::Message() << d.dialog << " answered with " << answer);
            d.open();
            QObject* dialog = opened(d.dialog);
            ASSERT_TRUE(dialog);
            for (const auto& shortcut : shortcuts)
                QTest::keyClick(app.window, shortcut.key, shortcut.modifiers);
            EXPECT_EQ(app.app->store().activeTask()->id, email);
            EXPECT_EQ(app.app->store().tasks().size(), 2);
            EXPECT_EQ(content->selectedSection(), SidebarSection::Home);
            EXPECT_TRUE(dialog->property("opened").toBool());
            const QQuickItem* focus = app.window->activeFocusItem();
            EXPECT_TRUE(focus && focus->objectName().startsWith(QStringLiteral("confirm"))) << "the focus stays in the dialog";

            QTest::keyClick(app.window, answer);
            EXPECT_TRUE(processEventsUntil([&] {
                QObject* shown = app.window->findChild<QObject*>(QString::fromLatin1(d.dialog));
                return !shown || !shown->property("opened").toBool();
            }));
            EXPECT_TRUE(app.app->store().tasksById().contains(report)) << "never deleted by default";
            EXPECT_FALSE(app.app->notices().pending());
        }
    }
    QTest::keyClick(app.window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(content->selectedSection(), SidebarSection::Projects);
}

// The day strip's calendar on the home page: a day picked (by a click or from the
// keyboard), a range completed or a quick pick moves the strip and the cards and
// closes it; a range started with Shift keeps it open; Escape closes it. Each time
// the keyboard goes on from the day label.
TEST_F(MainWindowTest, TheDayStripsCalendarMovesTheHomePage)
{
    clock.setNow(QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00Z"), Qt::ISODate));
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    app.type(QStringLiteral("Plan the sprint")); // yesterday, seen from the day after
    app.app->store().stopActive(app.app->store().activeTask()->id);
    clock.advance(std::chrono::hours(24)); // midnight turns the view to the new day
    ASSERT_EQ(app.app->store().currentDate(), QStringLiteral("2024-05-02"));
    app.type(QStringLiteral("Write the report"));

    QQuickItem* scene = app.window->contentItem();
    QQuickItem* label = itemIn(scene, QStringLiteral("dayLabel"));
    ASSERT_TRUE(label);
    QObject* popover = app.window->findChild<QObject*>(QStringLiteral("calendarPopover"));
    ASSERT_TRUE(popover);
    const auto isOpen = [&] { return popover->property("opened").toBool(); };
    // The titles of the cards on the page, top to bottom (the list keeps cards aside
    // for reuse, hidden).
    const auto titles = [&] {
        QStringList out;
        if (!processEventsUntil([&] { return !QQuickTest::qIsPolishScheduled(app.window); }))
            return QStringList{QStringLiteral("(still laying out)")};
        QList<QQuickItem*> cards = app.list()->property("contentItem").value<QQuickItem*>()->childItems();
        cards.removeIf([](QQuickItem* card) {
            return !card->objectName().startsWith(QStringLiteral("card-")) || !card->isVisible() ||
                   card->property("pooled").toBool();
        });
        std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        for (QQuickItem* card : std::as_const(cards))
            out << itemIn(card, QStringLiteral("title"))->property("text").toString();
        return out;
    };
    const auto clickAt = [&](const QString& name, Qt::KeyboardModifiers modifiers = {}) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (item = itemIn(scene, name)) && item->isVisible(); }))
            << name.toStdString();
        clickOn(app.window, item, modifiers);
    };
    const auto openByMouse = [&] {
        clickAt(QStringLiteral("dayLabel"));
        ASSERT_TRUE(processEventsUntil(isOpen));
    };
    const auto openByKeyboard = [&] {
        label->forceActiveFocus();
        QTest::keyClick(app.window, Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil(isOpen));
    };
    const auto press = [&](Qt::Key key) { QTest::keyClick(app.window, key); };
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Write the report")});

    openByMouse();
    QQuickItem* yesterday = itemIn(scene, QStringLiteral("day-2024-05-01"));
    ASSERT_TRUE(yesterday);
    EXPECT_TRUE(yesterday->property("c").toMap().value(QStringLiteral("hasEntries")).toBool());
    app.saveScreenshots(QStringLiteral("home-calendar"));
    app.app->theme().setMode(QStringLiteral("light"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return !isOpen(); }));
    EXPECT_TRUE(label->hasActiveFocus()) << "the keyboard goes on from the label";

    const struct
    {
        const char* choice;
        std::function<void()> choose;
        QString label;
        QStringList titles;
    } choices[] = {
        {"a click on a day", [&] { openByMouse(); clickAt(QStringLiteral("day-2024-05-01")); },
         QStringLiteral("Yesterday"), {QStringLiteral("Plan the sprint")}},
        {"Shift and a click, then a click",
         [&] {
             openByMouse();
             clickAt(QStringLiteral("day-2024-05-02"), Qt::ShiftModifier);
             EXPECT_TRUE(processEventsUntil([&] { return itemIn(scene, QStringLiteral("rangeHint"))->isVisible(); }));
             EXPECT_TRUE(isOpen()) << "a range started keeps it open";
             clickAt(QStringLiteral("day-2024-05-01")); // the end before the start
         },
         QStringLiteral("May 1 to May 2"), {QStringLiteral("Write the report"), QStringLiteral("Plan the sprint")}},
        {"the quick pick", [&] { openByMouse(); clickAt(QStringLiteral("pick-Today")); },
         QStringLiteral("Today"), {QStringLiteral("Write the report")}},
        {"the keyboard: the viewed day, a day back, Return",
         [&] {
             openByKeyboard();
             QQuickItem* today = itemIn(scene, QStringLiteral("day-2024-05-02"));
             ASSERT_TRUE(today && today->hasActiveFocus()) << "the keyboard starts on the viewed day";
             press(Qt::Key_Left);
             press(Qt::Key_Return);
         },
         QStringLiteral("Yesterday"), {QStringLiteral("Plan the sprint")}},
        {"the keyboard: Tab to a quick pick, Return",
         [&] {
             openByKeyboard();
             auto* inside = popover->property("contentItem").value<QQuickItem*>();
             for (int i = 0; i < 50 && app.window->activeFocusItem()->objectName() != u"pick-Today"; ++i) {
                 press(Qt::Key_Tab);
                 ASSERT_TRUE(inside->isAncestorOf(app.window->activeFocusItem())) << "Tab stays in the calendar";
             }
             press(Qt::Key_Return);
         },
         QStringLiteral("Today"), {QStringLiteral("Write the report")}},
        {"the keyboard: Escape", [&] { openByKeyboard(); press(Qt::Key_Escape); },
         QStringLiteral("Today"), {QStringLiteral("Write the report")}},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.choice);
        c.choose();
        EXPECT_TRUE(processEventsUntil([&] { return !isOpen(); })) << "closed";
        EXPECT_EQ(itemIn(label, QStringLiteral("dayLabelText"))->property("text").toString(), c.label);
        EXPECT_EQ(titles(), c.titles);
        EXPECT_TRUE(label->hasActiveFocus());
    }
}

// The composition root hands the day view to the window: home lists the day's cards.
TEST_F(MainWindowTest, HomeShowsTheDayPage)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.type(QStringLiteral("Write the report"));
    ASSERT_TRUE(app.app->store().activeTask());
    QQuickTest::qWaitForPolish(app.window);
    QObject* slot = app.window->findChild<QObject*>(QStringLiteral("dayListSlot"));
    ASSERT_TRUE(slot);
    ASSERT_TRUE(app.list());
    EXPECT_EQ(app.list()->property("count").toInt(), 1);
    app.saveScreenshots(QStringLiteral("home-day"));
}

// A session expiry selects the sign-in page inside the main window; once the
// token is gone the window's root becomes the sign-in gate with its own page.
TEST_F(MainWindowTest, TheSignInPageInTheWindowAndInTheGate)
{
    FakeBackend backend;
    RunningApp app(dir.path(), clock, {.backend = &backend});
    ASSERT_TRUE(app.window);
    const auto shownPage = [&]() -> QQuickItem* {
        for (auto* page : app.window->findChildren<QQuickItem*>(QStringLiteral("signInPage")))
            if (page->isVisible())
                return page;
        return nullptr;
    };
    const auto shownView = [&] {
        auto* model = shownPage()->property("model").value<SignInPageModel*>();
        return model ? model->view() : SignInPageModel::View::EmailStep;
    };
    app.app->notifications().post(QString::fromLatin1(NotificationCenter::SessionExpired));
    ASSERT_TRUE(processEventsUntil([&] { return shownPage() != nullptr; }));
    EXPECT_EQ(shownPage()->property("layout").toString(), QStringLiteral("page"));
    EXPECT_EQ(shownView(), SignInPageModel::View::SignedIn); // still stored here

    app.app->tokens().keychainDelete(TokenStore::tokenAccount);
    app.app->notifications().post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    ASSERT_TRUE(processEventsUntil([&] { return app.window->findChild<QQuickItem*>(QStringLiteral("signInGate")) != nullptr; }));
    ASSERT_TRUE(processEventsUntil([&] {
        return shownPage() && shownPage()->property("layout").toString() == QStringLiteral("standalone");
    }));
    EXPECT_EQ(shownView(), SignInPageModel::View::EmailStep);
    // the gate's window is the form alone: its field has the keyboard
    app.window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    QQuickItem* email = itemIn(shownPage(), QStringLiteral("emailField"));
    ASSERT_TRUE(email);
    EXPECT_TRUE(processEventsUntil([&] { return email->property("focused").toBool(); }));
}

} // namespace

namespace {

// A build without a backend has nothing to sign in to: onboarding leads to the
// main window, a typed task is kept on this computer, the next start shows the
// main window again, and the sidebar and the account page say where the data is.
TEST_F(MainWindowTest, ABuildWithoutABackendWorksOnThisComputer)
{
    const auto shown = [](QQuickWindow* window, const QString& name) -> QQuickItem* {
        QQuickItem* item = itemIn(window->contentItem(), name);
        return item && item->isVisible() ? item : nullptr;
    };
    {
        RunningApp app(dir.path(), clock, {.onboardingDone = false, .sessionStored = false});
        ASSERT_TRUE(app.window);
        Composition& pendro = *app.app;
        ASSERT_EQ(pendro.root().root(), RootModel::Root::Onboarding);
        OnboardingState& onboarding = pendro.onboarding();
        EXPECT_EQ(onboarding.stepCount(), 6) << "no sign-in page";
        for (int page = 0; page < 3; ++page)
            onboarding.primaryAction();
        onboarding.setRole(QStringLiteral("engineer"));
        onboarding.primaryAction();
        onboarding.setUseCase(QStringLiteral("focus"));
        onboarding.primaryAction();
        ASSERT_EQ(onboarding.step(), OnboardingState::Step::Source);
        onboarding.setSource(QStringLiteral("referral"));
        onboarding.primaryAction();
        ASSERT_TRUE(processEventsUntil([&] { return pendro.root().root() == RootModel::Root::Content && app.input(); }));
        EXPECT_TRUE(pendro.voice().isSetUp());
        EXPECT_FALSE(shown(app.window, QStringLiteral("signInPage")));

        app.type(QStringLiteral("Write the report"));
        const QJsonArray tasks = storedArray(file(), AppStore::tasksKey);
        ASSERT_EQ(tasks.size(), 1);
        EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), QStringLiteral("Write the report"));

        ASSERT_TRUE(processEventsUntil([&] { return shown(app.window, QStringLiteral("accountEmail")); }));
        EXPECT_EQ(shown(app.window, QStringLiteral("accountEmail"))->property("text").toString(), QStringLiteral("This computer"));
        EXPECT_EQ(shown(app.window, QStringLiteral("syncStatus"))->property("text").toString(), QStringLiteral("kept locally"));
        pendro.root().content()->selectSectionByName(QStringLiteral("account"));
        ASSERT_TRUE(processEventsUntil([&] { return shown(app.window, QStringLiteral("localNote")); }));
        EXPECT_EQ(shown(app.window, QStringLiteral("localNote"))->property("text").toString(),
                  QStringLiteral("This copy of Pendro keeps its data on this computer. There is no account to sign in to."));
        EXPECT_FALSE(shown(app.window, QStringLiteral("signInPage")));
        QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
        QQuickTest::qWaitForPolish(app.window);
        app.window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/account-local.png"));
    }

    RunningApp app(dir.path(), clock, {.onboardingDone = std::nullopt, .sessionStored = false});
    ASSERT_TRUE(app.window);
    EXPECT_EQ(app.app->root().root(), RootModel::Root::Content) << "no sign-in gate";
    EXPECT_TRUE(processEventsUntil([&] { return app.list() && app.list()->property("count").toInt() == 1; }));
    EXPECT_EQ(app.shownTexts().first(), QStringLiteral("Write the report"));

    // Nothing offers the assistant, which this build has not: no summary of the day,
    // no question bar under the reports.
    EXPECT_FALSE(shown(app.window, QStringLiteral("summaryCard")));
    app.app->root().content()->selectSectionByName(QStringLiteral("reports"));
    ASSERT_TRUE(processEventsUntil([&] { return shown(app.window, QStringLiteral("figuresLoader")); }));
    EXPECT_FALSE(shown(app.window, QStringLiteral("questionBarSlot")));
    EXPECT_FALSE(shown(app.window, QStringLiteral("narrativeSlot")));
}

// Ctrl+, opens the settings window centred on the main window, whole on its screen,
// and fitting what it holds: no band above the first section, the last row in
// sight, no label cut. Escape closes it. What push-to-talk has of the desktop is
// asked only while it shows (a microphone's presence loads the sound server's
// libraries).
TEST_F(MainWindowTest, TheSettingsWindowOpensOnTheMainWindowAndEscapeClosesIt)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.window->setPosition(40, 30);
    app.window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    app.desktop->events.emitDidBecomeActive();
    EXPECT_EQ(app.desktop->fakePermissions.reads, 0);
    QTest::keyClick(app.window, Qt::Key_Comma, Qt::ControlModifier);
    QWindow* settings = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("settingsWindow"))
                settings = w;
        return settings && settings->isVisible();
    }));
    const QRect usable = app.window->screen()->availableGeometry();
    EXPECT_EQ(settings->geometry(), WindowPlacement::centred(settings->size(), app.window->geometry(), usable));
    EXPECT_TRUE(settings->screen()->availableGeometry().contains(settings->geometry()));

    EXPECT_GT(app.desktop->fakePermissions.reads, 0);

    auto* quick = qobject_cast<QQuickWindow*>(settings);
    ASSERT_TRUE(quick);
    QQuickTest::qWaitForPolish(quick);
    QQuickItem* scroll = itemIn(quick->contentItem(), QStringLiteral("pageScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_LE(scroll->property("contentHeight").toReal(), scroll->height()) << "nothing left to scroll to";
    const QList<QQuickItem*> sections = shownNamed(quick->contentItem(), QStringLiteral("sectionLabel"));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_LE(sections.first()->mapToScene({}).y(), 32);
    EXPECT_EQ(sections.last()->property("text").toString(), QStringLiteral("Behavior"));
    const QList<QQuickItem*> labels = shownNamed(quick->contentItem(), QStringLiteral("rowLabel"));
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.last()->property("text").toString(), QStringLiteral("Close window"));
    EXPECT_LE(labels.last()->mapToScene(QPointF(0, labels.last()->height())).y(), quick->height());
    for (QQuickItem* label : labels)
        EXPECT_FALSE(label->property("truncated").toBool()) << label->property("text").toString().toStdString();
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const char* mode : {"light", "dark"}) {
        app.app->theme().setMode(QString::fromLatin1(mode));
        QQuickTest::qWaitForPolish(quick);
        quick->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/settings-window-%1.png").arg(QLatin1String(mode)));
    }

    settings->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return !settings->isVisible(); }));
    const int readsWhenClosed = app.desktop->fakePermissions.reads;
    app.desktop->events.emitDidBecomeActive();
    EXPECT_EQ(app.desktop->fakePermissions.reads, readsWhenClosed);
}

TEST(WindowPlacement, CentredOnItsWindowAndKeptWholeOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    struct Case
    {
        const char* name;
        QRect over;
        QPoint topLeft;
    };
    for (const Case& c : {Case{"centred", QRect(100, 100, 600, 400), QPoint(200, 150)},
                          Case{"the main window half off the right", QRect(700, 100, 600, 400), QPoint(600, 150)},
                          Case{"half off the top left", QRect(-300, -200, 600, 400), QPoint(0, 0)}}) {
        EXPECT_EQ(WindowPlacement::centred(QSize(400, 300), c.over, screen).topLeft(), c.topLeft) << c.name;
    }
}

// A second launch of the app finds this copy running: it asks it to show itself and
// leaves, and the minimised, hidden window comes forward.
TEST_F(MainWindowTest, ASecondLaunchBringsTheWindowForward)
{
    QTemporaryDir runtime;
    QTemporaryDir dataHome;
    ASSERT_TRUE(runtime.isValid() && dataHome.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", previousRuntime); });

    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    SingleInstance instance(dataHome.path() + QStringLiteral("/Pendro"));
    ASSERT_TRUE(instance.listen());
    bringWindowsForwardOnRequest(instance, app.app->engine());
    app.window->setWindowStates(Qt::WindowMinimized);
    app.window->hide();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(PENDRO_APP_PATH), {});
    ASSERT_TRUE(second.waitForStarted(10'000));

    EXPECT_TRUE(QTest::qWaitFor([&] { return app.window->isVisible() && app.window->isExposed(); }, 20'000))
        << "the window did not come forward";
    EXPECT_FALSE(app.window->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20'000))
        << "the second launch did not leave";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(dataHome.filePath(QStringLiteral("Pendro/defaults.sqlite"))))
        << "it went no further";
}

} // namespace

// The settings page says what this build does about updates and, while its button
// is off, why: in the text under the version and to assistive technology.
TEST_F(MainWindowTest, TheSettingsPageSaysWhatThisBuildDoesAboutUpdates)
{
    FakeBackend feed;
    feed.setLatestRelease(QStringLiteral("10.0.0"), QStringLiteral("https://pendro.test/download"));
    const struct
    {
        const char* name;
        bool withFeed;
        QString hint;
        bool enabled;
        QString why;
    } builds[] = {
        {"no feed", false, QStringLiteral("This build does not check for updates: they come with your system's packages."),
         false, QStringLiteral("Updates come with your system's packages.")},
        {"a feed", true,
         QStringLiteral("Pendro checks for updates when you ask, and opens the download page of a newer version in "
                        "your browser."),
         true, QString()},
    };
    for (const auto& build : builds) {
        SCOPED_TRACE(build.name);
        AppStart start;
        if (build.withFeed) {
            start.updateFeedUrl = feed.baseUrl() + QStringLiteral("/releases/latest.json");
            start.updateFeedTls = feed.clientTls();
        }
        RunningApp app(dir.path(), clock, start);
        ASSERT_TRUE(app.window);
        app.app->root().content()->selectSectionByName(QStringLiteral("settings"));
        QQuickItem* about = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (about = itemIn(app.window->contentItem(), QStringLiteral("aboutRow"))); }));
        EXPECT_EQ(about->property("hint").toString(), build.hint);
        QQuickItem* button = itemIn(about, QStringLiteral("checkForUpdates"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isEnabled(), build.enabled);
        EXPECT_EQ(QQmlProperty(button, QStringLiteral("Accessible.description"), qmlContext(button)).read().toString(),
                  build.why);
    }
}

// The update check as the app composes it: started by the bootstrap, one
// "update_check" per check, the outcome in the window's dialog (light and dark),
// and the download page handed to the browser only when the user asks.
TEST_F(MainWindowTest, TheUpdateCheckShowsItsOutcomeInTheWindow)
{
    FakeBackend feed;
    feed.setLatestRelease(QStringLiteral("10.0.0"), QStringLiteral("https://pendro.test/download"));
    RunningApp app(dir.path(), clock,
                   {.updateFeedUrl = feed.baseUrl() + QStringLiteral("/releases/latest.json"),
                    .updateFeedTls = feed.clientTls()});
    ASSERT_TRUE(app.window);
    Composition& pendro = *app.app;
    EXPECT_TRUE(pendro.updater().started());
    EXPECT_TRUE(pendro.updater().canCheckForUpdates());
    // The bootstrap showed the tray item; its update entry follows the updater.
    FakeTrayItem& tray = app.desktop->fakeTray;
    EXPECT_TRUE(tray.shown);
    ASSERT_TRUE(tray.entry(QStringLiteral("updates")));
    EXPECT_TRUE(tray.entry(QStringLiteral("updates"))->enabled);
    ASSERT_TRUE(app.activate());

    Q_EMIT tray.triggered(QStringLiteral("updates")); // "Check for Updates…" in the tray's menu
    EXPECT_FALSE(tray.entry(QStringLiteral("updates"))->enabled) << "off while the check runs";
    const auto dialog = [&] { return app.window->findChild<QObject*>(QStringLiteral("updateDialog")); };
    ASSERT_TRUE(processEventsUntil([&] { return dialog() && dialog()->property("opened").toBool(); }));
    auto* content = dialog()->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(content->findChild<QQuickItem*>(QStringLiteral("confirmMessage"))->property("text").toString(),
              QStringLiteral("Pendro 10.0.0 is available; you have 9.8.7."));
    EXPECT_EQ(content->findChild<QQuickItem*>(QStringLiteral("confirmAccept"))->property("text").toString(),
              QStringLiteral("Open Download Page"));
    EXPECT_TRUE(tray.entry(QStringLiteral("updates"))->enabled);
    app.saveScreenshots(QStringLiteral("update-newer"));
    // "Later" has the focus: Return dismisses and opens nothing.
    QTest::keyClick(app.window, Qt::Key_Return);
    EXPECT_FALSE(pendro.updater().resultPending());
    EXPECT_TRUE(app.desktop->browser.opened.isEmpty());

    QMetaObject::invokeMethod(&pendro.updater(), "checkForUpdates");
    ASSERT_TRUE(processEventsUntil([&] { return dialog() && dialog()->property("opened").toBool(); }));
    QTest::keyClick(app.window, Qt::Key_Tab);
    QTest::keyClick(app.window, Qt::Key_Return);
    EXPECT_EQ(app.desktop->browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://pendro.test/download"))});
    EXPECT_EQ(loggedEvents(pendro.analytics()).count(QStringLiteral("update_check")), 2);

    feed.setLatestRelease(QStringLiteral("9.8.7"));
    QMetaObject::invokeMethod(&pendro.updater(), "checkForUpdates");
    ASSERT_TRUE(processEventsUntil([&] { return dialog() && dialog()->property("opened").toBool(); }));
    content = dialog()->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(content->findChild<QQuickItem*>(QStringLiteral("confirmTitle"))->property("text").toString(),
              QStringLiteral("You're up to date."));
    app.window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/update-current-dark.png"));
    QTest::keyClick(app.window, Qt::Key_Escape);
    EXPECT_FALSE(pendro.updater().resultPending());
}

// The home page asks the assistant for today's summary and shows it below the
// greeting: header, the narrative as plain text and the digest of the day.
TEST_F(MainWindowTest, HomeShowsTodaysSummary)
{
    FakeBackend backend;
    backend.script("GET", QStringLiteral("/ai/summary/daily"),
                   {FakeBackend::Reply::json(200, QByteArray(R"({"narrative":"A focused morning on <b>Pendro</b>: two long )"
                                                             R"(blocks of writing, then a quieter afternoon of review and planning.",)"
                                                             R"("stats":{"totalMs":18600000,"taskCount":4,"focusBlocks":2,"topProject":"Pendro"}})"))});
    AppStart start;
    start.backend = &backend;
    RunningApp app(dir.path(), clock, start);
    ASSERT_TRUE(app.window);
    QQuickItem* card = itemIn(app.window->contentItem(), QStringLiteral("summaryCard"));
    ASSERT_TRUE(card);
    QQuickItem* narrative = itemIn(card, QStringLiteral("summaryNarrative"));
    ASSERT_TRUE(processEventsUntil([&] { return narrative->isVisible(); }));
    const QList<FakeBackend::Request> asked = backend.requests("GET", "/ai/summary/daily");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().query, "date=2024-05-02");
    EXPECT_EQ(asked.first().header("X-TZ-Offset"), "0");
    EXPECT_EQ(narrative->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(narrative->property("text").toString().startsWith(QStringLiteral("A focused morning on <b>Pendro</b>")));
    QQuickItem* stats = itemIn(card, QStringLiteral("summaryStats"));
    EXPECT_EQ(stats->property("text").toString(),
              QStringLiteral("5h 10m 00s  \u00B7  4 tasks  \u00B7  2 focus blocks  \u00B7  top: Pendro"));
    EXPECT_EQ(itemIn(card, QStringLiteral("aiCaption"))->property("text").toString(), QStringLiteral("AI · TODAY"));

    app.saveScreenshots(QStringLiteral("home-summary"));

    // another day shows no card; today again shows the same summary, asked once
    app.app->store().goToDay(QStringLiteral("2024-05-01"));
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->height(), 0);
    app.app->store().goToDay(QStringLiteral("2024-05-02"));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(backend.requests("GET", "/ai/summary/daily").size(), 1);
}

namespace {

// Where an item lies in its window.
QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The texts of a menu's rows, as they are drawn: as typed, never as markup; with
// `elided`, those cut short.
QStringList menuTexts(QObject* menu, QStringList* elided = nullptr)
{
    QStringList out;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
            if (child->objectName() == u"menuText" && child->isVisible()) {
                EXPECT_EQ(child->property("textFormat").toInt(), int(Qt::PlainText));
                if (elided && child->property("truncated").toBool())
                    elided->append(child->property("text").toString());
                out << child->property("text").toString();
            }
            collect(child);
        }
    };
    collect(menu->property("contentItem").value<QQuickItem*>());
    return out;
}

// Whether the keyboard's focus is on `item` or inside it.
bool focusIn(QQuickWindow* window, QQuickItem* item)
{
    for (QQuickItem* focused = window->activeFocusItem(); focused; focused = focused->parentItem())
        if (focused == item)
            return true;
    return false;
}

// What the user types, key by key, into whatever has the focus.
void typeKeys(QQuickWindow* window, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// Presses Tab (or Shift+Tab) until an item whose name starts with `prefix` has the
// focus; none after `limit` presses.
QQuickItem* tabTo(QQuickWindow* window, const QString& prefix, Qt::KeyboardModifiers modifiers = {}, int limit = 80)
{
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab, modifiers);
        QCoreApplication::processEvents();
        QQuickItem* focus = window->activeFocusItem();
        if (focus && focus->objectName().startsWith(prefix))
            return focus;
    }
    return nullptr;
}

// The main window on a page, once the page has made all its parts.
QQuickItem* showPage(RunningApp& app, const QString& section)
{
    app.app->root().content()->selectSectionByName(section);
    QQuickItem* page = nullptr;
    processEventsUntil([&] {
        page = itemIn(app.window->contentItem(), section + QStringLiteral("Page"));
        const QVariant ready = page ? page->property("ready") : QVariant();
        return page && (!ready.isValid() || ready.toBool());
    });
    QQuickTest::qWaitForPolish(app.window);
    return page;
}

// The card's project menu and the strip's filter are the app's own menu: rows of
// plain text (a project named with markup or "&" shows as typed), as wide as the
// widest ("Remove from project" whole), whole inside the window at its smallest,
// closed by a choice, run by the keyboard too.
TEST_F(MainWindowTest, TheProjectMenusShowNamesAsTypedStayInsideTheWindowAndCloseOnAChoice)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.window->resize(app.window->minimumSize());
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    const QString markup = store.createTag(QStringLiteral("<b>WWWW</b>"));
    const QString ampersand = store.createTag(QStringLiteral("R&D"));
    ASSERT_FALSE(markup.isEmpty() || ampersand.isEmpty());
    app.type(QStringLiteral("Write the report"));
    const QString taskId = store.activeTask()->id;
    QQuickItem* scene = app.window->contentItem();
    const QRectF window(0, 0, app.window->width(), app.window->height());
    // An item by name, scrolled into the middle of the smallest window.
    auto* home = itemIn(scene, QStringLiteral("homePage"));
    ASSERT_TRUE(home);
    const auto shown = [&](const QString& name) {
        QQuickItem* item = nullptr;
        processEventsUntil([&] { return (item = itemIn(scene, name)) && item->isVisible(); });
        if (item) {
            const qreal off = sceneRect(item).center().y() - window.height() / 2;
            home->setProperty("contentY", std::max(0.0, home->property("contentY").toReal() + off));
            QQuickTest::qWaitForPolish(app.window);
        }
        return item;
    };
    // A menu by name under `owner` (a list's card is no child of the window).
    const auto menuNamed = [&](QObject* owner, const char* name) -> QObject* {
        QObject* menu = nullptr;
        processEventsUntil([&] {
            menu = owner->findChild<QObject*>(QString::fromLatin1(name));
            return menu && menu->property("opened").toBool();
        });
        return menu;
    };
    const auto row = [&](QObject* menu, int index) {
        return itemIn(menu->property("contentItem").value<QQuickItem*>(), QStringLiteral("menuItem-%1").arg(index));
    };
    const auto screenshots = [&](const QString& name) {
        QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
        for (const char* mode : {"light", "dark"}) {
            app.app->theme().setMode(QString::fromLatin1(mode));
            QQuickTest::qWaitForPolish(app.window);
            app.window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2.png").arg(name, QLatin1String(mode)));
        }
        app.app->theme().setMode(QStringLiteral("light"));
    };

    // The card's menu, by a click: the projects as named, inside the window.
    QQuickItem* control = shown(QStringLiteral("projectControl"));
    ASSERT_TRUE(control);
    clickOn(app.window, control);
    QObject* menu = menuNamed(control, "projectMenu");
    ASSERT_TRUE(menu && menu->property("opened").toBool());
    EXPECT_EQ(menuTexts(menu), QStringList({QStringLiteral("<b>WWWW</b>"), QStringLiteral("R&D")}));
    auto* surface = menu->property("background").value<QQuickItem*>();
    ASSERT_TRUE(processEventsUntil([&] { return window.contains(sceneRect(surface)); }))
        << "the menu at " << sceneRect(surface).x() << ", " << sceneRect(surface).width() << " wide, in " << window.width();
    screenshots(QStringLiteral("menu-project"));
    clickOn(app.window, row(menu, 1));
    EXPECT_TRUE(processEventsUntil([&] { return !menu->property("visible").toBool(); })) << "closed by the choice";
    EXPECT_EQ(store.tasksById().value(taskId).tagId, std::optional(ampersand));

    // By the keyboard: Return opens it on the first project, the arrows pass the
    // divider, Return chooses "Remove from project".
    control = shown(QStringLiteral("projectControl"));
    QTest::mouseMove(app.window, QPoint(app.window->width() - 2, app.window->height() - 2)); // not over the menu
    control->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(app.window, Qt::Key_Return);
    menu = menuNamed(control, "projectMenu");
    ASSERT_TRUE(menu && menu->property("opened").toBool());
    QStringList elided;
    EXPECT_EQ(menuTexts(menu, &elided), QStringList({QStringLiteral("<b>WWWW</b>"), QStringLiteral("R&D"),
                                                     QStringLiteral("Remove from project")}));
    EXPECT_EQ(elided, QStringList());
    screenshots(QStringLiteral("menu-project-remove"));
    EXPECT_EQ(menu->property("current").toInt(), 0);
    QTest::keyClick(app.window, Qt::Key_Down);
    QTest::keyClick(app.window, Qt::Key_Down);
    EXPECT_EQ(menu->property("current").toInt(), 3);
    QTest::keyClick(app.window, Qt::Key_Return);
    EXPECT_TRUE(processEventsUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(store.tasksById().value(taskId).tagId, std::nullopt);

    // The filter, at the strip's trailing edge: the current filter checked.
    clickOn(app.window, shown(QStringLiteral("projectFilter")));
    QObject* filter = menuNamed(app.window, "filterMenu");
    ASSERT_TRUE(filter && filter->property("opened").toBool());
    EXPECT_EQ(menuTexts(filter), QStringList({QStringLiteral("All Projects"), QStringLiteral("Unassigned"),
                                              QStringLiteral("<b>WWWW</b>"), QStringLiteral("R&D")}));
    EXPECT_TRUE(itemIn(row(filter, 0), QStringLiteral("menuCheck"))->isVisible());
    EXPECT_FALSE(itemIn(row(filter, 1), QStringLiteral("menuCheck"))->isVisible());
    surface = filter->property("background").value<QQuickItem*>();
    ASSERT_TRUE(processEventsUntil([&] { return window.contains(sceneRect(surface)); }))
        << "the menu at " << sceneRect(surface).x() << ", " << sceneRect(surface).width() << " wide, in " << window.width();
    screenshots(QStringLiteral("menu-filter"));
    clickOn(app.window, row(filter, 1));
    EXPECT_TRUE(processEventsUntil([&] { return !filter->property("visible").toBool(); })) << "closed by the choice";
    EXPECT_EQ(store.projectFilter().kind, ProjectFilter::Kind::Unassigned);
}

// Tab shows where the keyboard is: an accent ring around the sidebar entry or the
// paused card's resume control that has the focus; a click hides it until the
// next key.
TEST_F(MainWindowTest, TheKeyboardFocusIsDrawnAsARingAndAClickHidesIt)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    app.type(QStringLiteral("Plan the sprint"));
    app.type(QStringLiteral("Write the report")); // the sprint's card is paused
    const QColor accent = app.app->theme().colors().accent;
    // Pixels of the accent in and around an item, as the window shows it.
    const auto accentAround = [&](QQuickItem* item) {
        QQuickTest::qWaitForPolish(app.window);
        const QImage image = app.window->grabWindow();
        const qreal scale = image.width() / qreal(app.window->width());
        const QRect area = QRectF(sceneRect(item).adjusted(-4, -4, 4, 4).topLeft() * scale,
                                  sceneRect(item).adjusted(-4, -4, 4, 4).size() * scale)
                               .toRect()
                               .intersected(image.rect());
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                        std::abs(c.blue() - accent.blue()) < 40)
                    ++count;
            }
        return count;
    };
    QQuickItem* blank = itemIn(app.window->contentItem(), QStringLiteral("dayNavStrip"));
    ASSERT_TRUE(blank);

    for (const QString target : {QStringLiteral("nav-"), QStringLiteral("cardHeader")}) {
        SCOPED_TRACE(target.toStdString());
        QQuickItem* focused = tabTo(app.window, target);
        ASSERT_TRUE(focused);
        const int ring = accentAround(focused);
        QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
        for (const char* mode : {"light", "dark"}) {
            app.app->theme().setMode(QString::fromLatin1(mode));
            QQuickTest::qWaitForPolish(app.window);
            app.window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/focus-%1-%2.png")
                                              .arg(target.startsWith(u"nav") ? u"sidebar" : u"card", QLatin1String(mode)));
        }
        app.app->theme().setMode(QStringLiteral("light"));
        // a click beside the strip's controls: the focus stays, its ring goes
        QTest::mouseClick(app.window, Qt::LeftButton, {},
                          blank->mapToScene(QPointF(blank->width() / 2, blank->height() / 2)).toPoint());
        ASSERT_TRUE(focused->hasActiveFocus());
        const int clicked = accentAround(focused);
        EXPECT_GT(ring, clicked + 60) << "ring " << ring << ", after a click " << clicked;
    }
}


// The running time is drawn inside its card whatever the user did before: a
// hover on the other card, Tab onto its buttons, a click on its "Add reason", and
// a time that grew by a character.
TEST_F(MainWindowTest, TheRunningTimeStaysInItsCardAfterTheUserTouchesThePage)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    app.type(QStringLiteral("Plan the sprint"));
    clock.advance(std::chrono::minutes(2));
    app.type(QStringLiteral("Write the report")); // the sprint's card is paused, with its switch
    const auto runningTimeInItsCard = [&](const char* after) {
        SCOPED_TRACE(after);
        QQuickTest::qWaitForPolish(app.window);
        const QList<QQuickItem*> texts = shownItemsOf(app.window->contentItem(), "RollingText");
        ASSERT_EQ(texts.size(), 1);
        const DrawnPixels drawn = drawnPixelsOf(app.window, texts.first());
        EXPECT_GT(drawn.inside, 20);
        EXPECT_EQ(drawn.outside, 0);
    };
    runningTimeInItsCard("shown");

    QQuickItem* paused = nullptr;
    QQuickItem* running = nullptr;
    for (QQuickItem* card : app.list()->property("contentItem").value<QQuickItem*>()->childItems())
        if (card->objectName().startsWith(u"card-") && card->isVisible())
            (shownItemsOf(card, "RollingText").isEmpty() ? paused : running) = card;
    ASSERT_TRUE(paused && running);
    QTest::mouseMove(app.window, paused->mapToScene(QPointF(paused->width() / 2, paused->height() / 2)).toPoint());
    runningTimeInItsCard("a hover on the other card");
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(app.window, Qt::Key_Tab);
    runningTimeInItsCard("Tab");
    clickOn(app.window, itemIn(paused, QStringLiteral("activityToggle")));
    runningTimeInItsCard("the other card's history opened");
    // the switch's reason is asked on the card it went to
    clickOn(app.window, itemIn(running, QStringLiteral("activityToggle")));
    QQuickItem* addReason = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (addReason = itemIn(running, QStringLiteral("addReason"))) && addReason->isVisible(); }));
    clickOn(app.window, addReason);
    runningTimeInItsCard("a click on Add reason");
    // the beat as the store gives it, from the clock (its own timer is a real one)
    const auto beat = [&](std::chrono::seconds by, const char* shown) {
        clock.advance(by);
        app.app->store().liveTicker().tick();
        QQuickItem* duration = itemIn(running, QStringLiteral("duration"));
        ASSERT_TRUE(processEventsUntil([&] { return duration->property("text").toString() == QLatin1String(shown); }));
        runningTimeInItsCard(shown);
    };
    beat(std::chrono::seconds(65), "1m 05s");
    beat(std::chrono::minutes(9), "10m 05s");
    app.saveScreenshots(QStringLiteral("home-touched"));
}

// Animation time that moves only when the test moves it.
class SteppedAnimations : public QAnimationDriver
{
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    void step(int ms)
    {
        m_elapsed += ms;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

// Resuming a task far down the page: the page glides back to its top (an ease-out
// of 0.3 s) as the card takes the head of the list, and both end where the layout
// puts things: the page at its top, the resumed card first, every other card
// below the one before.
TEST_F(MainWindowTest, AResumedTaskGlidesToTheTopAndLandsThere)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.desktop->fakeAppearance.setAnimationsEnabled(true); // the fake desktop's pictures are still
    app.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
    AppStore& store = app.app->store();
    for (int i = 1; i <= 8; ++i)
        app.type(QStringLiteral("Task %1").arg(i));
    QString resumed;
    for (const TaskModel& task : store.tasks())
        if (task.title == u"Task 1")
            resumed = task.id;
    QQuickItem* list = app.list();
    QQuickItem* slot = itemIn(app.window->contentItem(), QStringLiteral("dayListSlot"));
    auto* home = itemIn(app.window->contentItem(), QStringLiteral("homePage"));
    ASSERT_TRUE(list && slot && home && !resumed.isEmpty());
    const auto settled = [&] { return !QQuickTest::qIsPolishScheduled(app.window) && cardsStacked(list); };
    ASSERT_TRUE(processEventsUntil(settled));

    SteppedAnimations time;
    const qreal bottom = home->property("contentHeight").toReal() - home->height();
    ASSERT_GT(bottom, 200) << "the list is longer than the window";
    home->setProperty("contentY", bottom);
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* card = itemIn(list, QStringLiteral("card-") + resumed);
        return card && card->isVisible();
    }));
    // what a tap on its header does (the input bar may float over the foot of the page)
    auto* day = home->property("day").value<DayView*>();
    ASSERT_TRUE(day);
    day->resume(resumed);
    ASSERT_TRUE(store.activeTask() && store.activeTask()->id == resumed);

    // The page's top and the card's place in the list, every 25 ms of animation time.
    QList<qreal> page;
    QList<qreal> card;
    for (int t = 0; t <= 700; t += 25) {
        QCoreApplication::processEvents();
        QQuickTest::qWaitForPolish(app.window);
        page << home->property("contentY").toReal();
        QQuickItem* item = itemIn(list, QStringLiteral("card-") + resumed);
        card << (item ? item->mapToItem(slot, QPointF()).y() : qQNaN());
        time.step(25);
    }
    const auto trace = [](const QList<qreal>& values) {
        QString out;
        for (qreal v : values)
            out += QString::number(v, 'f', 1) + u' ';
        return out.toStdString();
    };
    SCOPED_TRACE("page " + trace(page));
    SCOPED_TRACE("card " + trace(card));
    // the page glides: from where it was (once the list has the card first) it
    // eases out, never turns back and is at the top when its 0.3 s are over
    const qreal start = page.first();
    ASSERT_GT(start, 200);
    const qsizetype begun = page.lastIndexOf(start);
    ASSERT_LT(begun + 14, page.size());
    for (qsizetype i = 1; i < page.size(); ++i)
        EXPECT_LE(page[i], page[i - 1]);
    EXPECT_LT(page[begun + 6], start / 2) << "more than half the way after half the time";
    EXPECT_GT(page[begun + 6], 0);
    EXPECT_EQ(page[begun + 14], 0);
    EXPECT_EQ(page.last(), 0);
    // the card (made where it lands, since it was out of sight) stays at the head
    EXPECT_EQ(card.last(), card[card.size() - 2]);
    ASSERT_TRUE(processEventsUntil(settled)) << "the cards stand where the list lays them out";
    EXPECT_EQ(itemIn(list, QStringLiteral("card-") + resumed)->property("index").toInt(), 0);
    EXPECT_EQ(app.shownTexts().first(), u"Task 1");
}

} // namespace

namespace {

// A week of ten hours or more is shown whole, its column as wide as its figure
// and its header above it.
TEST_F(MainWindowTest, TheProjectsWeekFigureIsNeverCut)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    AppStore& store = app.app->store();
    const QString project = store.createTag(QStringLiteral("Design"));
    const std::optional<QString> task = store.startTask(QStringLiteral("Draw the icons"));
    ASSERT_TRUE(task);
    store.assignTag(*task, project);
    clock.advance(std::chrono::hours(10) + std::chrono::minutes(17) + std::chrono::seconds(15));
    store.stopActive(*task);
    app.app->root().content()->selectSectionByName(QStringLiteral("projects"));
    QQuickItem* week = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* row = itemIn(app.window->contentItem(), QStringLiteral("projectRow-") + project);
        return row && (week = itemIn(row, QStringLiteral("projectWeek")));
    }));
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_EQ(week->property("text").toString(), QStringLiteral("10h 17m 15s"));
    EXPECT_FALSE(week->property("truncated").toBool());
    EXPECT_LE(week->property("contentWidth").toReal(), week->width());
    QQuickItem* header = nullptr;
    for (QQuickItem* text : shownItemsOf(app.window->contentItem(), "QQuickText"))
        if (text->property("text").toString() == QLatin1String("This week"))
            header = text;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->mapToScene(QPointF(header->width(), 0)).x(), week->mapToScene(QPointF(week->width(), 0)).x());
    app.saveScreenshots(QStringLiteral("projects-long-week"));
}

// The sidebar and the sign-in gate show the app's one mark, the icon the desktop
// shows for it, each once.
TEST_F(MainWindowTest, TheSidebarAndTheSignInGateShowTheOneAppMark)
{
    FakeBackend backend;
    RunningApp app(dir.path(), clock, {.backend = &backend, .sessionStored = false});
    ASSERT_TRUE(app.window);
    QQuickItem* gate = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (gate = app.window->findChild<QQuickItem*>(QStringLiteral("signInGate"))); }));
    QQuickTest::qWaitForPolish(app.window);
    const QList<QQuickItem*> onTheGate = shownNamed(gate, QStringLiteral("appMark"));
    ASSERT_EQ(onTheGate.size(), 1);
    const QUrl image = itemIn(onTheGate.first(), QStringLiteral("appMarkImage"))->property("source").toUrl();
    EXPECT_EQ(image, QUrl(QStringLiteral("qrc:/Pendro/app/desktop/app.pendro.Pendro.svg")));
    app.saveScreenshots(QStringLiteral("gate-mark"));

    const QString token = backend.issueToken(QStringLiteral("ada.lovelace@example.com"));
    ASSERT_TRUE(finish(app.app->tokens().keychainSave(TokenStore::tokenAccount, token)));
    app.app->notifications().post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    QQuickItem* sidebar = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sidebar = itemIn(app.window->contentItem(), QStringLiteral("sidebar"))); }));
    QQuickTest::qWaitForPolish(app.window);
    const QList<QQuickItem*> inTheSidebar = shownNamed(sidebar, QStringLiteral("appMark"));
    ASSERT_EQ(inTheSidebar.size(), 1);
    EXPECT_EQ(itemIn(inTheSidebar.first(), QStringLiteral("appMarkImage"))->property("source").toUrl(), image);
    app.saveScreenshots(QStringLiteral("sidebar-mark"));
}

// An error under the sign-in gate's field takes the line kept for it: the card,
// centred in the window, does not move.
TEST_F(MainWindowTest, AnErrorUnderTheGatesFieldLeavesTheCardWhereItIs)
{
    FakeBackend backend;
    RunningApp app(dir.path(), clock, {.backend = &backend, .sessionStored = false});
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    QQuickItem* email = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* gate = app.window->findChild<QQuickItem*>(QStringLiteral("signInGate"));
        return gate && (email = itemIn(gate, QStringLiteral("emailField"))) && email->property("focused").toBool();
    }));
    QQuickItem* gate = app.window->findChild<QQuickItem*>(QStringLiteral("signInGate"));
    QQuickItem* title = itemIn(gate, QStringLiteral("signInTitle"));
    QQuickItem* send = itemIn(gate, QStringLiteral("sendButton"));
    ASSERT_TRUE(title && send);
    for (const char c : {'a', 'd', 'a'})
        QTest::keyClick(app.window, c);
    QQuickTest::qWaitForPolish(app.window);
    const QPointF titleAt = title->mapToScene({}), sendAt = send->mapToScene({});

    QTest::keyClick(app.window, Qt::Key_Return);
    QQuickItem* error = itemIn(gate, QStringLiteral("emailError"));
    ASSERT_TRUE(error);
    ASSERT_TRUE(processEventsUntil([&] { return error->property("text").toString() == QLatin1String("Enter a valid email address."); }));
    EXPECT_TRUE(error->isVisible());
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_EQ(title->mapToScene({}), titleAt);
    EXPECT_EQ(send->mapToScene({}), sendAt);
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
    for (int page = 0; page < 3; ++page)
        onboarding.primaryAction();
    onboarding.setRole(QStringLiteral("engineer"));
    onboarding.primaryAction();
    onboarding.setUseCase(QStringLiteral("focus"));
    onboarding.primaryAction();
    onboarding.setSource(QStringLiteral("referral"));
    onboarding.primaryAction();
    ASSERT_EQ(onboarding.step(), OnboardingState::Step::SignIn);
    QQuickItem* page = nullptr;
    QQuickItem* email = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        page = app.window->findChild<QQuickItem*>(QStringLiteral("signInPage"));
        return page && page->isVisible() && (email = itemIn(page, QStringLiteral("emailField")));
    }));
    onboarding.setEmail(QStringLiteral("ada@example.com"));
    QQuickTest::qWaitForPolish(app.window);
    const QPointF emailAt = email->mapToScene({});

    backend.script("POST", QStringLiteral("/auth/otp/send"), {FakeBackend::Reply::error(429, QStringLiteral("Too many requests"))});
    onboarding.primaryAction();
    QQuickItem* error = itemIn(page, QStringLiteral("signInError"));
    ASSERT_TRUE(error);
    ASSERT_TRUE(processEventsUntil([&] { return !onboarding.signInError().isEmpty() && !onboarding.signInBusy(); }));
    EXPECT_EQ(error->property("text").toString(), onboarding.signInError());
    EXPECT_TRUE(error->isVisible());
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_EQ(email->mapToScene({}), emailAt);
    app.saveScreenshots(QStringLiteral("onboarding-sign-in-error"));
}

// The settings page's theme choices each have their own icon: "System" is a ring
// with its left half filled, no second sun beside "Light".
TEST_F(MainWindowTest, TheThemeChoicesEachHaveTheirOwnIcon)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.app->theme().setMode(QStringLiteral("light"));
    app.app->root().content()->selectSectionByName(QStringLiteral("settings"));
    QQuickItem* control = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (control = itemIn(app.window->contentItem(), QStringLiteral("themeControl"))); }));
    QQuickTest::qWaitForPolish(app.window);
    QList<QQuickItem*> icons = shownItemsOf(control, "SymbolIcon");
    ASSERT_EQ(icons.size(), 3);
    std::sort(icons.begin(), icons.end(), [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
    QStringList names;
    for (QQuickItem* icon : icons)
        names << icon->property("name").toString();
    EXPECT_EQ(names.removeDuplicates(), 0);

    // the pixels the System icon draws, left of its middle and right of it (made
    // transparent, not hidden, so that its row keeps its place)
    QQuickItem* system = icons.first();
    const QImage shown = app.window->grabWindow().convertToFormat(QImage::Format_RGB32);
    system->setOpacity(0);
    const QImage hidden = app.window->grabWindow().convertToFormat(QImage::Format_RGB32);
    system->setOpacity(1);
    const qreal scale = shown.width() / qreal(app.window->width());
    const QRectF place = system->mapRectToScene(QRectF(0, 0, system->width(), system->height()));
    int left = 0, right = 0;
    for (int y = int(place.top() * scale); y < int(place.bottom() * scale); ++y)
        for (int x = int(place.left() * scale); x < int(place.right() * scale); ++x)
            if (channelDifference(shown.pixel(x, y), hidden.pixel(x, y)) > 40)
                ++(x + 0.5 < place.center().x() * scale ? left : right);
    EXPECT_GT(right, 0) << "its ring";
    EXPECT_GT(left, 1.5 * right) << "its filled half: " << left << " left, " << right << " right";
    app.saveScreenshots(QStringLiteral("settings-theme-icons"));
}

// In the dark set the first colour's marks stand out from the card as graphics must
// (3:1): the project's dot on a task's chip, its badge on the projects page (whose
// initials read on it as text must, 4.5:1); and so does the chosen period.
TEST_F(MainWindowTest, InTheDarkSetTheFirstColoursMarksAndTheChosenPeriodStandOut)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    AppStore& store = app.app->store();
    const QString project = store.createTag(QStringLiteral("Design"));
    ASSERT_EQ(store.tags().first().colorIndex, 0);
    app.type(QStringLiteral("Draw the icons"));
    store.assignTag(store.activeTask()->id, project);
    app.app->theme().setMode(QStringLiteral("dark"));
    const PendroColors& dark = PendroColors::dark();
    const auto colorOf = [](QQuickItem* item) { return item->property("color").value<QColor>(); };
    const auto shown = [&](const char* name) {
        QQuickItem* item = nullptr;
        processEventsUntil([&] { return (item = itemIn(app.window->contentItem(), QString::fromLatin1(name))) && item->isVisible(); });
        return item;
    };

    QQuickItem* dot = shown("projectDot");
    ASSERT_TRUE(dot);
    EXPECT_GE(contrast(colorOf(dot), colorOf(shown("projectChip"))), 3);
    app.saveScreenshots(QStringLiteral("home-first-colour"));

    app.app->root().content()->selectSectionByName(QStringLiteral("projects"));
    QQuickItem* badge = shown("projectBadge");
    ASSERT_TRUE(badge);
    app.app->theme().setMode(QStringLiteral("dark"));
    EXPECT_GE(contrast(colorOf(badge), dark.paper), 3);
    EXPECT_GE(contrast(colorOf(itemIn(badge, QStringLiteral("projectInitials"))), colorOf(badge)), 4.5);
    app.saveScreenshots(QStringLiteral("projects-first-colour"));

    app.app->root().content()->selectSectionByName(QStringLiteral("reports"));
    QQuickItem* pill = shown("selectedPill");
    ASSERT_TRUE(pill);
    app.app->theme().setMode(QStringLiteral("dark"));
    const QColor outline = pill->property("border").value<QObject*>()->property("color").value<QColor>();
    for (const QColor& around : {dark.paper, dark.canvas})
        EXPECT_GE(contrast(drawnOver(outline, around), around), 3);
    app.saveScreenshots(QStringLiteral("reports-chosen-period"));
}

// A change on the dictionary page, typed there or made elsewhere, leaves the page
// where the user had scrolled it, and the field typed in keeps the focus, cleared
// for the next term.
TEST_F(MainWindowTest, TheDictionaryPageKeepsItsPlaceAndFocusAcrossAChange)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    for (int i = 0; i < 30; ++i)
        store.createTag(QStringLiteral("Project %1").arg(i));
    for (int i = 0; i < 2; ++i)
        app.app->dictionary().addEntry(QStringLiteral("Term %1").arg(i), QString());
    const auto find = [&](const QString& name) { return itemIn(app.window->contentItem(), name); };
    app.app->root().content()->selectSectionByName(QStringLiteral("dictionary"));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (field = find(QStringLiteral("addTerm"))) != nullptr; }));
    QQuickItem* view = itemIn(find(QStringLiteral("dictionaryList")), QStringLiteral("pageList"));
    ASSERT_TRUE(view);
    QQuickTest::qWaitForPolish(app.window);

    // typed on the page: the field keeps the focus, cleared
    clickOn(app.window, field);
    typeKeys(app.window, "Typed here");
    QTest::keyClick(app.window, Qt::Key_Return);
    QQuickTest::qWaitForPolish(app.window);
    field = find(QStringLiteral("addTerm"));
    EXPECT_TRUE(focusIn(app.window, field));
    EXPECT_EQ(field->property("text").toString(), QString());
    typeKeys(app.window, "Next");
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Next")) << "the next words go into the field";

    // scrolled down, a change another device makes leaves the page where it was
    view->setProperty("contentY", view->property("originY").toReal() + 400);
    QQuickTest::qWaitForPolish(app.window);
    const qreal before = view->property("contentY").toReal();
    app.app->dictionary().addEntry(QStringLiteral("From the phone"), QString());
    QCoreApplication::processEvents();
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_EQ(view->property("contentY").toReal(), before);
    app.saveScreenshots(QStringLiteral("dictionary-after-changes"));
}

// The projects page after the first touch: Ctrl+2 puts the keyboard in its field;
// each project added there leaves the page at its top with the field focused and
// cleared; scrolled down, a change from elsewhere, an assignment or a deletion
// leaves the page where it was, and the focus on the row's control or, when the
// row went, on the control of the row that took its place.
TEST_F(MainWindowTest, TheProjectsPageKeepsItsPlaceAndFocusAcrossAChange)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    const auto find = [&](const QString& name) { return itemIn(app.window->contentItem(), name); };
    const auto settle = [&] {
        QCoreApplication::processEvents(); // the page follows the store once per turn of the event loop
        QQuickTest::qWaitForPolish(app.window);
    };

    QTest::keyClick(app.window, Qt::Key_2, Qt::ControlModifier);
    QQuickItem* field = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (field = find(QStringLiteral("newProjectField"))) != nullptr; }));
    QQuickItem* view = itemIn(find(QStringLiteral("projectsList")), QStringLiteral("pageList"));
    ASSERT_TRUE(view);
    settle();
    EXPECT_TRUE(focusIn(app.window, field)) << "Ctrl+2 puts the keyboard in the page's field";
    const qreal top = view->property("originY").toReal();
    EXPECT_EQ(view->property("contentY").toReal(), top);

    // the first project and the next, typed in the field: the page stays at its top
    clickOn(app.window, field);
    for (const char* name : {"Design", "Website"}) {
        SCOPED_TRACE(name);
        typeKeys(app.window, name);
        QTest::keyClick(app.window, Qt::Key_Return);
        settle();
        field = find(QStringLiteral("newProjectField"));
        EXPECT_TRUE(focusIn(app.window, field)) << "the field keeps the focus";
        EXPECT_EQ(field->property("text").toString(), QString());
        EXPECT_EQ(view->property("contentY").toReal(), view->property("originY").toReal()) << "the header in full";
    }
    ASSERT_EQ(store.tags().size(), 2);
    app.saveScreenshots(QStringLiteral("projects-first-added"));
    app.app->theme().setMode(QStringLiteral("light"));

    // enough rows to scroll: projects, and open tasks without one
    for (int i = 0; i < 12; ++i)
        store.createTag(QStringLiteral("Project %1").arg(i));
    QStringList tasks;
    for (int i = 0; i < 12; ++i)
        tasks << *store.startTask(QStringLiteral("Open task %1").arg(i));
    store.stopActive(tasks.last());
    settle();

    // A control of a row far down, with the focus and scrolled into sight.
    const auto focusControl = [&](const QString& row, const char* control) -> QQuickItem* {
        QQuickItem* item = nullptr;
        processEventsUntil([&] {
            QQuickItem* at = find(row);
            if (!at) { // scrolled towards it, a bit at a time, so the list makes it
                view->setProperty("contentY", view->property("contentY").toReal() + 100);
                QQuickTest::qWaitForPolish(app.window);
                return false;
            }
            return (item = itemIn(at, QString::fromLatin1(control))) != nullptr;
        });
        if (item)
            item->forceActiveFocus(Qt::TabFocusReason);
        settle();
        return item;
    };
    QQuickItem* assign = focusControl(QStringLiteral("untaggedTask-") + tasks[5], "assignButton");
    ASSERT_TRUE(assign);
    const qreal scrolled = view->property("contentY").toReal();
    ASSERT_GT(scrolled, top + 200);

    // the focused task given a project: its row goes, the next task's control, at
    // its place, has the focus
    auto* model = find(QStringLiteral("projectsPage"))->property("model").value<ProjectsPageModel*>();
    ASSERT_TRUE(model);
    const qreal place = sceneRect(assign).y();
    model->assignProject(tasks[5], store.tags()[0].id);
    settle();
    EXPECT_EQ(view->property("contentY").toReal(), scrolled) << "an assignment";
    assign = itemIn(find(QStringLiteral("untaggedTask-") + tasks[6]), QStringLiteral("assignButton"));
    ASSERT_TRUE(assign);
    EXPECT_TRUE(assign->hasActiveFocus()) << "an assignment";
    EXPECT_EQ(sceneRect(assign).y(), place) << "an assignment";

    // another device's change: all stays
    store.createTag(QStringLiteral("From the phone"));
    settle();
    EXPECT_EQ(view->property("contentY").toReal(), scrolled) << "a change from elsewhere";
    EXPECT_TRUE(assign->hasActiveFocus()) << "a change from elsewhere";

    // a project deleted by its trash button: the next row's trash, at its place, has the focus
    const QString doomed = model->rows()[4].toMap().value(QStringLiteral("id")).toString();
    const QString next = model->rows()[5].toMap().value(QStringLiteral("id")).toString();
    QQuickItem* trash = focusControl(QStringLiteral("projectRow-") + doomed, "deleteProjectButton");
    ASSERT_TRUE(trash);
    const qreal beforeDelete = view->property("contentY").toReal();
    const qreal trashPlace = sceneRect(trash).y();
    QTest::keyClick(app.window, Qt::Key_Space);
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (confirm = find(QStringLiteral("confirmAccept"))) && confirm->isVisible(); }));
    confirm->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(app.window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(store.tagsById().contains(doomed));
    EXPECT_EQ(view->property("contentY").toReal(), beforeDelete) << "a deletion";
    trash = itemIn(find(QStringLiteral("projectRow-") + next), QStringLiteral("deleteProjectButton"));
    ASSERT_TRUE(trash);
    EXPECT_TRUE(trash->hasActiveFocus()) << "a deletion";
    EXPECT_EQ(sceneRect(trash).y(), trashPlace) << "a deletion";
    app.saveScreenshots(QStringLiteral("projects-after-changes"));
    app.app->theme().setMode(QStringLiteral("light"));

    // made again with its rows there from the start: the page opens at its top
    QTest::keyClick(app.window, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(app.window, Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* list = find(QStringLiteral("projectsList"));
        return list && (view = itemIn(list, QStringLiteral("pageList"))) && find(QStringLiteral("projectRow-") + next);
    }));
    settle();
    EXPECT_EQ(view->property("contentY").toReal(), view->property("originY").toReal()) << "shown again";
    EXPECT_TRUE(focusIn(app.window, find(QStringLiteral("newProjectField")))) << "shown again";
}

// Tab down a page longer than the window: every control that takes the focus is
// inside the page's sight when it has it, the controls below the fold too (a
// project's trash and a task's "Assign to...", the reports' "Show 1 more tasks").
TEST_F(MainWindowTest, TabBringsEachControlOfALongPageIntoSight)
{
    RunningApp app(dir.path(), clock);
    app.window->resize(app.window->minimumSize());
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    // seven tasks with time this month (the reports list shows six), four of them
    // without a project; enough projects to reach below the fold
    for (int i = 0; i < 8; ++i)
        store.createTag(QStringLiteral("Project %1").arg(i));
    for (int i = 0; i < 7; ++i) {
        const QString task = *store.startTask(QStringLiteral("Task %1").arg(i));
        if (i < 3)
            store.assignTag(task, store.tags()[i].id);
        clock.advance(std::chrono::minutes(10 + i));
    }
    store.stopActive(store.activeTask()->id);
    const auto find = [&](const QString& name) { return itemIn(app.window->contentItem(), name); };

    struct Case
    {
        const char* page;
        const char* viewport;
        const char* last; // the control Tab goes on to
    };
    const Case cases[] = {
        {"projects", "pageList", "assignButton"},
        {"reports", "pageScroll", "showMore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        app.app->root().content()->selectSectionByName(QString::fromLatin1(c.page));
        QQuickItem* page = nullptr;
        QQuickItem* view = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            page = find(QString::fromLatin1(c.page) + QStringLiteral("Page"));
            view = page ? itemIn(page, QString::fromLatin1(c.viewport)) : nullptr;
            const QVariant ready = page ? page->property("ready") : QVariant(); // a page made in parts
            return view && (!ready.isValid() || ready.toBool());
        }));
        QQuickTest::qWaitForPolish(app.window);
        const QRectF sight = sceneRect(view);
        bool reached = false;
        QStringList walked;
        for (int i = 0; i < 60 && !reached; ++i) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            QCoreApplication::processEvents();
            QQuickTest::qWaitForPolish(app.window);
            QQuickItem* focused = app.window->activeFocusItem();
            if (!focused || !page->isAncestorOf(focused))
                continue;
            walked << focused->objectName();
            EXPECT_TRUE(sight.contains(sceneRect(focused)))
                << focused->objectName().toStdString() << " at " << sceneRect(focused).y() << " in " << sight.bottom();
            reached = focused->objectName() == QLatin1String(c.last);
        }
        EXPECT_TRUE(reached) << walked.join(u' ').toStdString();
        app.saveScreenshots(QStringLiteral("tab-below-the-fold-") + QString::fromLatin1(c.page));
        app.app->theme().setMode(QStringLiteral("light"));
    }
}

// A page chosen by its shortcut takes the keyboard in its first field: the projects
// page's name field, the reports page's project filter (made a turn or more after
// the page).
TEST_F(MainWindowTest, APageChosenByItsShortcutPutsTheKeyboardInItsFirstField)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    const struct
    {
        Qt::Key digit;
        const char* field;
    } cases[] = {{Qt::Key_2, "newProjectField"}, {Qt::Key_3, "filterField"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        QTest::keyClick(app.window, c.digit, Qt::ControlModifier);
        QQuickItem* field = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            field = itemIn(app.window->contentItem(), QString::fromLatin1(c.field));
            return field && focusIn(app.window, field);
        }));
    }
    app.saveScreenshots(QStringLiteral("reports-chosen-by-its-shortcut"));
}

// The arrows move within a group of choices of which one is taken: the answers of
// an onboarding question, the reports' project filter, a segmented control. Right
// and Down go on, Left and Up back.
TEST_F(MainWindowTest, TheArrowsMoveWithinAGroupOfChoices)
{
    struct Case
    {
        const char* name;
        bool onboarding;
        // Puts the focus in the group as the user does; its first choice then counts.
        std::function<void(RunningApp&)> enter;
        // What is chosen, or where the focus is, in the group.
        std::function<QString(RunningApp&)> current;
        QString first;
        QString second;
    };
    const auto focusedName = [](RunningApp& app) {
        QQuickItem* focus = app.window->activeFocusItem();
        return focus ? focus->objectName() : QString();
    };
    const Case cases[] = {
        {"onboarding answers", true,
         [](RunningApp& app) {
             for (int i = 0; i < 3; ++i)
                 app.app->onboarding().primaryAction(); // on to the first question
             ASSERT_EQ(app.app->onboarding().step(), OnboardingState::Step::Role);
             ASSERT_TRUE(tabTo(app.window, QStringLiteral("pill_")));
         },
         [&](RunningApp& app) { return app.app->onboarding().role() + u' ' + focusedName(app); },
         "engineer pill_engineer", "designer pill_designer"},
        {"project filter", false,
         [](RunningApp& app) {
             app.app->store().createTag(QStringLiteral("Design"));
             ASSERT_TRUE(showPage(app, QStringLiteral("reports")));
             ASSERT_TRUE(tabTo(app.window, QStringLiteral("filterField")));
             QTest::keyClick(app.window, Qt::Key_Space);
             ASSERT_TRUE(processEventsUntil([&] { return itemIn(app.window->contentItem(), QStringLiteral("filterOption-1")); }));
         },
         focusedName, "filterOption-0", "filterOption-1"},
        {"segmented control", false,
         [](RunningApp& app) {
             app.app->theme().setMode(QStringLiteral("system"));
             ASSERT_TRUE(showPage(app, QStringLiteral("settings")));
             ASSERT_TRUE(tabTo(app.window, QStringLiteral("themeControl")));
         },
         [](RunningApp& app) { return app.app->theme().mode(); }, "system", "light"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningApp app(dir.path(), clock, {.onboardingDone = !c.onboarding});
        ASSERT_TRUE(app.activate());
        c.enter(app);
        if (HasFatalFailure())
            return;
        const QString before = c.current(app);
        QTest::keyClick(app.window, Qt::Key_Right);
        const QString right = c.current(app);
        QTest::keyClick(app.window, Qt::Key_Left);
        const QString left = c.current(app);
        QTest::keyClick(app.window, Qt::Key_Down);
        const QString down = c.current(app);
        QTest::keyClick(app.window, Qt::Key_Up);
        const QString up = c.current(app);
        EXPECT_EQ(QStringList({right, left, down, up}), QStringList({c.second, c.first, c.second, c.first})) << before.toStdString();
        app.saveScreenshots(QStringLiteral("arrows-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
    }
}

// Return (and Enter) presses the button that has the focus, as Space does: the focus
// ring never sits on a button that Return passes by.
TEST_F(MainWindowTest, ReturnPressesTheFocusedButton)
{
    struct Case
    {
        const char* name;
        bool onboarding;
        // Shows the button's page.
        std::function<void(RunningApp&)> show;
        const char* button;
        // What the button changes, and what it is once pressed.
        std::function<QString(RunningApp&)> state;
        QString pressed;
    };
    const Case cases[] = {
        {"Back in onboarding", true,
         [](RunningApp& app) {
             app.app->onboarding().primaryAction();
             ASSERT_EQ(app.app->onboarding().step(), OnboardingState::Step::HowItWorks);
         },
         "backButton", [](RunningApp& app) { return QString::number(int(app.app->onboarding().step())); },
         QString::number(int(OnboardingState::Step::Welcome))},
        {"Change on the settings page", false, [](RunningApp& app) { ASSERT_TRUE(showPage(app, QStringLiteral("settings"))); },
         "pickerChange", [](RunningApp& app) { return app.app->voice().hotkeySuspended() ? "recording" : "at rest"; },
         "recording"},
        {"Previous on the reports page", false, [](RunningApp& app) { ASSERT_TRUE(showPage(app, QStringLiteral("reports"))); },
         "previousButton",
         [](RunningApp& app) { return itemIn(app.window->contentItem(), QStringLiteral("periodLabel"))->property("text").toString(); },
         "Apr 1 to Apr 30"},
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? ", Return" : ", Enter"));
            RunningApp app(dir.path(), clock, {.onboardingDone = !c.onboarding});
            ASSERT_TRUE(app.activate());
            c.show(app);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(tabTo(app.window, QString::fromLatin1(c.button)));
            QTest::keyClick(app.window, key);
            QCoreApplication::processEvents();
            EXPECT_EQ(c.state(app), c.pressed);
        }
}

// Escape while the push-to-talk keys are recorded on the settings page cancels the
// recording: nothing is stored and the desktop's hotkey works again.
TEST_F(MainWindowTest, EscapeCancelsRecordingTheHotkey)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    ASSERT_TRUE(showPage(app, QStringLiteral("settings")));
    for (const char* how : {"clicked", "by the keyboard"}) {
        SCOPED_TRACE(how);
        QQuickItem* change = itemIn(app.window->contentItem(), QStringLiteral("pickerChange"));
        ASSERT_TRUE(change && change->isVisible());
        if (how == std::string("clicked")) {
            clickOn(app.window, change);
        } else {
            change->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(app.window, Qt::Key_Space);
        }
        ASSERT_TRUE(app.app->voice().hotkeySuspended());
        app.desktop->fakeHotkeys.hold(HotkeySource::Control | HotkeySource::Shift);
        app.desktop->fakeHotkeys.hold({});
        QTest::keyClick(app.window, Qt::Key_Escape);
        EXPECT_FALSE(app.app->voice().hotkeySuspended());
        EXPECT_FALSE(app.app->defaults().integer(SettingsKeys::hotkeyModifiers)) << "nothing stored";
        EXPECT_TRUE(change->isVisible());
    }
    app.saveScreenshots(QStringLiteral("settings-recording-cancelled"));
}

// The export buttons take the focus left to right, as they are read: CSV, JSON, PDF.
TEST_F(MainWindowTest, TheExportButtonsTakeTheFocusLeftToRight)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    const QString task = *app.app->store().startTask(QStringLiteral("Write the report")); // something to export
    clock.advance(std::chrono::minutes(20));
    app.app->store().stopActive(task);
    ASSERT_TRUE(showPage(app, QStringLiteral("reports")));
    QStringList order;
    qreal x = -1;
    for (QQuickItem* focused = tabTo(app.window, QStringLiteral("export")); focused && focused->objectName().startsWith(u"export");
         focused = tabTo(app.window, QString(), {}, 1)) {
        order << focused->objectName();
        EXPECT_GT(sceneRect(focused).x(), x) << focused->objectName().toStdString();
        x = sceneRect(focused).x();
    }
    EXPECT_EQ(order, QStringList({QStringLiteral("exportCSV"), QStringLiteral("exportJSON"), QStringLiteral("exportPDF")}));
}

// A date picked with the mouse in a custom period's field (a day of the month
// shown, of the month before, or Today) leaves the keyboard in that field, to go
// on from there, wherever it was before.
TEST_F(MainWindowTest, ADatePickedWithTheMouseLeavesTheFocusInItsField)
{
    FakeBackend backend; // the Ask field comes with the assistant
    RunningApp app(dir.path(), clock, {.backend = &backend});
    app.desktop->fakeAppearance.setAnimationsEnabled(true);
    ASSERT_TRUE(app.activate());
    QQuickItem* page = showPage(app, QStringLiteral("reports"));
    ASSERT_TRUE(page);
    QObject* period = page->property("model").value<QObject*>()->property("period").value<QObject*>();
    QMetaObject::invokeMethod(period, "selectRange", Q_ARG(QString, QStringLiteral("custom")));
    struct Case
    {
        const char* field;
        const char* pick; // "day", "month before", "today"
    };
    const Case cases[] = {{"customFrom", "day"}, {"customTo", "today"}, {"customFrom", "month before"}, {"customTo", "day"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + ", " + c.pick);
        QQuickItem* field = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (field = itemIn(page, QString::fromLatin1(c.field))) && field->isVisible(); }));
        // a question typed first: the keyboard was in the Ask field
        QQuickItem* ask = itemIn(page, QStringLiteral("questionField"));
        ASSERT_TRUE(ask);
        clickOn(app.window, ask);
        typeKeys(app.window, "How long");
        ASSERT_TRUE(focusIn(app.window, ask));

        clickOn(app.window, field);
        QPointer<QQuickItem> grid;
        ASSERT_TRUE(processEventsUntil([&] { return (grid = itemIn(app.window->contentItem(), QStringLiteral("dayGrid"))) && grid->isVisible(); }));
        QQuickItem* popover = grid->parentItem()->parentItem();
        if (c.pick == std::string("month before")) {
            QQuickItem* back = nullptr;
            for (QQuickItem* item : shownItemsOf(popover, "QQuickItem"))
                if (item->property("direction").toInt() == -1 && item->property("grid").isValid())
                    back = item;
            ASSERT_TRUE(back);
            clickOn(app.window, back);
        }
        QQuickItem* target = nullptr;
        if (c.pick == std::string("today")) {
            for (QQuickItem* item : shownItemsOf(popover, "QQuickItem"))
                if (item->property("activeFocusOnTab").toBool() && item->objectName().isEmpty() && item->childItems().size() > 2)
                    target = item;
        } else {
            for (QQuickItem* cell : grid->childItems())
                if (!target && cell->property("inRange").toBool())
                    target = cell;
        }
        ASSERT_TRUE(target);
        clickOn(app.window, target);
        ASSERT_TRUE(processEventsUntil([&] { return !grid || !grid->isVisible(); }));
        // the period's report computed and shown
        ASSERT_TRUE(processEventsUntil([&] { return !period->property("pending").toBool(); }));
        QQuickTest::qWaitForPolish(app.window);
        EXPECT_TRUE(focusIn(app.window, field))
            << (app.window->activeFocusItem() ? app.window->activeFocusItem()->objectName().toStdString() : "none");
    }
    app.saveScreenshots(QStringLiteral("reports-date-picked"));
}

// In the dictionary, a project section's "Set active" comes before the fields of its
// card in the Tab order, as it comes before them on the page; Shift+Tab the other way.
TEST_F(MainWindowTest, SetActiveComesBeforeItsSectionsFieldsInTheTabOrder)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    DictionaryManager& dictionary = app.app->dictionary();
    QStringList projects;
    QHash<QString, QString> sectionOf; // by entry id
    const auto addProject = [&](int i) {
        projects << store.createTag(QStringLiteral("Project %1").arg(i));
        dictionary.addProjectEntry(projects.last(), QStringLiteral("Term %1").arg(i), QString());
        sectionOf.insert(dictionary.entries().last().id, projects.last());
    };
    for (int i = 0; i < 2; ++i)
        addProject(i);
    QQuickItem* page = showPage(app, QStringLiteral("dictionary"));
    ASSERT_TRUE(page);
    // more sections while the page is shown, and the page scrolled to its end and back
    for (int i = 2; i < 6; ++i)
        addProject(i);
    QQuickItem* view = itemIn(page, QStringLiteral("pageList"));
    ASSERT_TRUE(view);
    QCoreApplication::processEvents();
    QQuickTest::qWaitForPolish(app.window);
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
        view->forceActiveFocus();
        QTest::keyClick(app.window, key);
        QQuickTest::qWaitForPolish(app.window);
    }
    // the section of a focused control's row, and the control by its name
    const auto where = [&](QQuickItem* focused) -> QString {
        QString control;
        for (QQuickItem* at = focused; at && at != page; at = at->parentItem()) {
            if (control.isEmpty())
                control = at->objectName();
            for (const QString row : {QStringLiteral("sectionLabel-"), QStringLiteral("entry-"), QStringLiteral("addRow-")})
                if (at->objectName().startsWith(row)) {
                    const QString key = at->objectName().mid(row.size());
                    return sectionOf.value(key, key) + u' ' + control;
                }
        }
        return control;
    };
    for (const Qt::KeyboardModifiers direction : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QStringList walked;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(app.window, Qt::Key_Tab, direction);
            QCoreApplication::processEvents();
            QQuickTest::qWaitForPolish(app.window);
            if (QQuickItem* focused = app.window->activeFocusItem(); focused && page->isAncestorOf(focused))
                walked << where(focused);
        }
        SCOPED_TRACE(walked.join(u", ").toStdString());
        for (const QString& project : projects) {
            const qsizetype toggle = walked.indexOf(project + QStringLiteral(" activeToggle"));
            const qsizetype term = walked.indexOf(project + QStringLiteral(" termField"));
            ASSERT_GE(toggle, 0);
            ASSERT_GE(term, 0);
            if (direction == Qt::NoModifier)
                EXPECT_LT(toggle, term) << project.toStdString();
            else
                EXPECT_GT(toggle, term) << project.toStdString();
        }
    }
}

// A page is made when shown and deleted when left: its state lives in the store,
// so the page made again shows the same. With many open tasks without a project
// only the rows on screen are made.
TEST_F(MainWindowTest, APageLeftIsDeletedAndShowsTheSameWhenShownAgain)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    AppStore& store = app.app->store();
    const QString project = store.createTag(QStringLiteral("Design"));
    QStringList untagged;
    for (int i = 0; i < 200; ++i)
        untagged << *store.startTask(QStringLiteral("Open task %1").arg(i));
    const auto find = [&](const QString& name) { return itemIn(app.window->contentItem(), name); };
    const auto made = [&](const QString& prefix) {
        int n = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            n += item->objectName().startsWith(prefix);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(app.window->contentItem());
        return n;
    };
    ContentViewModel& content = *app.app->root().content();

    content.selectSectionByName(QStringLiteral("projects"));
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("untaggedSection")) != nullptr; }));
    QPointer<QQuickItem> page = find(QStringLiteral("projectsPage"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(find(QStringLiteral("projectRow-") + project));
    const auto* model = page->property("model").value<ProjectsPageModel*>();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->untagged().size(), untagged.size());
    const QString firstRow = QStringLiteral("untaggedTask-") + model->untagged().first().toMap().value("id").toString();
    EXPECT_TRUE(find(firstRow));
    const int rowsMade = made(QStringLiteral("untaggedTask-"));
    EXPECT_GT(rowsMade, 0);
    EXPECT_LT(rowsMade, untagged.size());

    content.selectSectionByName(QStringLiteral("reports"));
    // as the app's own event loop would, deletions asked for are carried out
    ASSERT_TRUE(processEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
    }));
    EXPECT_EQ(made(QStringLiteral("untaggedTask-")), 0);

    content.selectSectionByName(QStringLiteral("projects"));
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("untaggedSection")) != nullptr; }));
    EXPECT_TRUE(find(QStringLiteral("projectRow-") + project));
    EXPECT_TRUE(find(firstRow));
    EXPECT_LT(made(QStringLiteral("untaggedTask-")), untagged.size());

    // The database's page cache that reads filled is handed back once a page is left.
    SqliteUserDefaults& defaults = app.app->defaults();
    const QByteArray row(2000, 'x');
    defaults.beginGroup();
    for (int i = 0; i < 1000; ++i)
        defaults.putRow(QStringLiteral("filler"), QString::number(i), row);
    ASSERT_TRUE(defaults.endGroup());
    defaults.readRows(QStringLiteral("filler"), [](const QString&, QByteArrayView) {});
    ASSERT_GT(defaults.cacheBytes(), 1'000'000);
    content.selectSectionByName(QStringLiteral("settings"));
    EXPECT_TRUE(processEventsUntil([&] { return defaults.cacheBytes() < 100'000; })) << defaults.cacheBytes();
}

// The projects page and the dictionary page in the composed app, over its SQLite
// file: what they make is stored and queued for the backend, a term added on the
// page reaches the recognizer, and a large paste is one transaction while the
// page makes only the rows on screen.
TEST_F(MainWindowTest, TheProjectAndDictionaryPagesWriteThroughTheStore)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    const auto find = [&](const QString& name) { return itemIn(app.window->contentItem(), name); };
    const auto ops = [&] {
        QStringList out;
        for (const SyncOutbox::Op& op : app.app->outbox().ops())
            out << op.method + u' ' + op.path;
        return out;
    };
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    const auto shoot = [&](const char* name) {
        for (const char* mode : {"light", "dark"}) {
            app.app->theme().setMode(QString::fromLatin1(mode));
            QQuickTest::qWaitForPolish(app.window);
            app.window->grabWindow().save(
                QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2.png").arg(QLatin1String(name), QLatin1String(mode)));
        }
        app.app->theme().setMode(QStringLiteral("light"));
    };

    // A project made on the projects page.
    app.app->root().content()->selectSectionByName(QStringLiteral("projects"));
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("newProjectField")) != nullptr; }));
    QQuickItem* field = find(QStringLiteral("newProjectField"));
    field->setProperty("text", QStringLiteral("  Design  "));
    QMetaObject::invokeMethod(field, "submitted");
    ASSERT_EQ(app.app->store().tags().size(), 1);
    EXPECT_EQ(app.app->store().tags()[0].name, u"Design");
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    const QJsonArray storedTags = storedArray(file(), AppStore::tagsKey);
    ASSERT_EQ(storedTags.size(), 1);
    EXPECT_EQ(storedTags[0].toObject().value(u"name").toString(), u"Design");
    EXPECT_TRUE(ops().contains(u"POST /tags"));

    // Some figures to look at: time on two projects, a task without one.
    field->setProperty("text", QStringLiteral("Website relaunch with a name long enough to be cut off at the end"));
    QMetaObject::invokeMethod(field, "submitted");
    AppStore& store = app.app->store();
    const QString report = *store.startTask(QStringLiteral("Write the report"));
    store.assignTag(report, store.tags()[0].id);
    clock.advance(std::chrono::minutes(95));
    const QString review = *store.startTask(QStringLiteral("Review the pull request"));
    store.assignTag(review, store.tags()[1].id);
    clock.advance(std::chrono::minutes(12));
    store.startTask(QStringLiteral("Plan the week"));
    store.stopActive(store.activeTask()->id);
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("untaggedTask-") + store.tasks().last().id) != nullptr; }));
    shoot("projects-page");

    // The untagged task's "Assign to..." menu lists the projects; choosing the
    // second gives the task that project.
    QQuickItem* assign = itemIn(find(QStringLiteral("untaggedTask-") + store.tasks().last().id),
                                QStringLiteral("assignButton"));
    ASSERT_TRUE(assign);
    QMetaObject::invokeMethod(assign, "openMenu");
    auto* assignMenu = assign->findChild<QObject*>(QStringLiteral("assignMenu"));
    ASSERT_TRUE(assignMenu);
    ASSERT_TRUE(processEventsUntil([&] { return assignMenu->property("opened").toBool(); }));
    EXPECT_EQ(menuTexts(assignMenu), (QStringList{store.tags()[0].name, store.tags()[1].name}));
    QMetaObject::invokeMethod(assignMenu, "choose", Q_ARG(QVariant, 1));
    EXPECT_TRUE(processEventsUntil([&] { return !assignMenu->property("visible").toBool(); })) << "closed by the choice";
    EXPECT_EQ(store.tasks().last().tagId, store.tags()[1].id);

    // A term added on the dictionary page.
    app.app->root().content()->selectSectionByName(QStringLiteral("dictionary"));
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("addRow-personal")) != nullptr; }));
    auto* pageModel = find(QStringLiteral("dictionaryPage"))->property("model").value<DictionaryPageModel*>();
    ASSERT_TRUE(pageModel);
    QQuickItem* term = itemIn(find(QStringLiteral("addRow-personal")), QStringLiteral("addTerm"));
    ASSERT_TRUE(term);
    term->setProperty("text", QStringLiteral(" Marvet "));
    QMetaObject::invokeMethod(term, "edited");
    QMetaObject::invokeMethod(term, "accepted");
    ASSERT_EQ(app.app->dictionary().count(), 1);
    EXPECT_EQ(app.app->dictionary().entries()[0].term, u"Marvet");
    {
        SqliteUserDefaults reader(file());
        const auto stored = QJsonDocument::fromJson(reader.data(SettingsKeys::dictionaries).value_or(QByteArray()));
        EXPECT_EQ(stored.object().value(u"entries").toArray().at(0).toObject().value(u"term").toString(), u"Marvet");
    }
    EXPECT_TRUE(ops().contains(u"POST /dictionaries"));
    // The recognizer gets it among its contextual strings for the next command.
    ASSERT_TRUE(processEventsUntil([&] {
        return !app.desktop->speech.prepared.isEmpty() && app.desktop->speech.prepared.last().contains(u"Marvet");
    }));

    // A project dictionary with terms, and the active one.
    pageModel->setNewProjectName(QStringLiteral("Design"));
    pageModel->createProject();
    pageModel->setDraftTerm(store.tags()[0].id, QStringLiteral("Tovane"));
    pageModel->setDraftHint(store.tags()[0].id, QStringLiteral("design lead"));
    pageModel->addTerm(store.tags()[0].id);
    ASSERT_TRUE(processEventsUntil([&] { return app.desktop->speech.prepared.last().contains(u"Tovane"); }));
    QQuickTest::qWaitForPolish(app.window);
    shoot("dictionary-page");

    // The import sheet, then a paste of 1,000 terms: one transaction.
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("term%1 (hint %1)").arg(i);
    pageModel->setShowBulkImport(true);
    pageModel->setBulkText(lines.first(3).join(u'\n'));
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("importButton")) && find(QStringLiteral("importButton"))->isVisible(); }));
    EXPECT_EQ(find(QStringLiteral("importPreview"))->property("text").toString(), u"3 entries");
    shoot("import-sheet");
    pageModel->setBulkText(lines.join(u'\n')); // longer than the editor holds: counted on a worker
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("importPreview"))->property("text").toString() == u"1000 entries"; }));
    const qsizetype queued = app.app->outbox().ops().size();
    QSignalSpy transactions(&app.app->defaults(), &UserDefaults::groupEnded);
    QMetaObject::invokeMethod(find(QStringLiteral("importButton")), "clicked");
    ASSERT_EQ(transactions.size(), 1);
    EXPECT_TRUE(transactions[0][0].toBool());
    EXPECT_EQ(app.app->dictionary().count(), 1002);
    EXPECT_EQ(app.app->outbox().ops().size(), queued + 1000);
    ASSERT_TRUE(processEventsUntil([&] { return pageModel->showImportDone(); }));
    EXPECT_EQ(pageModel->importDoneTitle(), u"Imported 1000 entries");
    // Only the rows on screen are made.
    QQuickTest::qWaitForPolish(app.window);
    auto* list = find(QStringLiteral("dictionaryList"))->property("list").value<QQuickItem*>();
    ASSERT_TRUE(list);
    int made = 0;
    for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems())
        made += row->isVisible() ? 1 : 0;
    EXPECT_LT(made, 60);
    EXPECT_GT(pageModel->rowCount(), 1000);
}

} // namespace
