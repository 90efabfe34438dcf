#include "MainWindowFixture.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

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
        EXPECT_FALSE(content->findChild<QQuickItem*>(QStringLiteral("confirmCancel"))->isVisible())
            << "one answer only";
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
        ASSERT_TRUE(
            processEventsUntil([&] { return pendro.root().root() == RootModel::Root::Content && app.input(); }));
        EXPECT_TRUE(pendro.voice().isSetUp());
        EXPECT_FALSE(shown(app.window, QStringLiteral("signInPage")));

        app.type(QStringLiteral("Write the report"));
        const QJsonArray tasks = storedArray(file(), SettingsKeys::tasks);
        ASSERT_EQ(tasks.size(), 1);
        EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), QStringLiteral("Write the report"));

        ASSERT_TRUE(processEventsUntil([&] { return shown(app.window, QStringLiteral("accountEmail")); }));
        EXPECT_EQ(shown(app.window, QStringLiteral("accountEmail"))->property("text").toString(),
                  QStringLiteral("This computer"));
        EXPECT_EQ(shown(app.window, QStringLiteral("syncStatus"))->property("text").toString(),
                  QStringLiteral("kept locally"));
        pendro.root().content()->selectSectionByName(QStringLiteral("account"));
        ASSERT_TRUE(processEventsUntil([&] { return shown(app.window, QStringLiteral("localNote")); }));
        EXPECT_EQ(
            shown(app.window, QStringLiteral("localNote"))->property("text").toString(),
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

// The sidebar and the sign-in gate show the app's one mark, the icon the desktop
// shows for it, each once.
TEST_F(MainWindowTest, TheSidebarAndTheSignInGateShowTheOneAppMark)
{
    FakeBackend backend;
    RunningApp app(dir.path(), clock, {.backend = &backend, .sessionStored = false});
    ASSERT_TRUE(app.window);
    QQuickItem* gate = nullptr;
    ASSERT_TRUE(
        processEventsUntil([&] { return (gate = app.window->findChild<QQuickItem*>(QStringLiteral("signInGate"))); }));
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
    ASSERT_TRUE(
        processEventsUntil([&] { return (sidebar = itemIn(app.window->contentItem(), QStringLiteral("sidebar"))); }));
    QQuickTest::qWaitForPolish(app.window);
    const QList<QQuickItem*> inTheSidebar = shownNamed(sidebar, QStringLiteral("appMark"));
    ASSERT_EQ(inTheSidebar.size(), 1);
    EXPECT_EQ(itemIn(inTheSidebar.first(), QStringLiteral("appMarkImage"))->property("source").toUrl(), image);
    app.saveScreenshots(QStringLiteral("sidebar-mark"));
}

// A page is made when shown and deleted when left: its state lives in the store,
// so the page made again shows the same. With many open tasks without a project
// only the rows on screen are made.
TEST_F(MainWindowTest, APageLeftIsDeletedAndShowsTheSameWhenShownAgain)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    AppStore& store = app.app->store();
    const QString project = store.projects().createTag(QStringLiteral("Design"));
    QStringList untagged;
    for (int i = 0; i < 200; ++i)
        untagged << *store.lifecycle().startTask(QStringLiteral("Open task %1").arg(i));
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

} // namespace
namespace {

// The texts shown under `root`, joined by new lines.
QString shownTexts(QQuickItem* root)
{
    QStringList out;
    for (QQuickItem* text : shownItemsOf(root, "QQuickText"))
        out << text->property("text").toString();
    return out.join(u'\n');
}

// A build without a backend says what it does as onboarding walks through it: what
// is said is transcribed and understood on this computer, nothing leaves it, there
// is no account; no server, provider or assistant of another build. Its sidebar
// then shows no avatar for an account it has not.
TEST_F(MainWindowTest, ABuildWithoutABackendSaysNothingLeavesThisComputer)
{
    RunningApp app(dir.path(), clock, {.onboardingDone = false, .sessionStored = false});
    ASSERT_TRUE(app.activate());
    OnboardingState& onboarding = app.app->onboarding();
    const auto page = [&] { return itemIn(app.window->contentItem(), QStringLiteral("onboardingPage")); };
    const auto checkWords = [&](const char* name) {
        SCOPED_TRACE(name);
        QQuickTest::qWaitForPolish(app.window);
        const QString words = shownTexts(page());
        for (const char* never : {"our server", "Groq", "with your account", "AI backup", "our backend", "An AI"})
            EXPECT_FALSE(words.contains(QLatin1String(never), Qt::CaseInsensitive)) << never << "\n"
                                                                                    << words.toStdString();
        EXPECT_TRUE(words.contains(u"on this computer") || words.contains(u"on your computer")) << words.toStdString();
        app.saveScreenshots(QStringLiteral("onboarding-local-") + QLatin1String(name));
        app.app->theme().setMode(QStringLiteral("light"));
    };
    checkWords("welcome");
    EXPECT_TRUE(shownTexts(page()).contains(u"Nothing leaves it, and there is no account."));
    EXPECT_TRUE(shownTexts(page()).contains(u"A time tracker that listens. Hold a key,"));
    QTest::keyClick(app.window, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return onboarding.step() == OnboardingState::Step::HowItWorks; }));
    QTest::keyClick(app.window, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return onboarding.step() == OnboardingState::Step::Permissions; }));
    checkWords("permissions");
    EXPECT_TRUE(shownTexts(page()).contains(u"nothing leaves it, and there is no account."));

    onboarding.primaryAction();
    answerTheQuestions(onboarding);
    QQuickItem* email = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return (email = itemIn(app.window->contentItem(), QStringLiteral("accountEmail"))) && email->isVisible();
    }));
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("This computer"));
    QQuickItem* avatar = itemIn(app.window->contentItem(), QStringLiteral("accountAvatar"));
    ASSERT_TRUE(avatar);
    EXPECT_FALSE(avatar->isVisible()) << "no account, no avatar";
    EXPECT_FALSE(shownTexts(app.window->contentItem()).split(u'\n').contains(u"?"));
}

// The account card's gear stands at the card's right edge, in the signed-in
// build beside the avatar and in the build without an account alike.
TEST_F(MainWindowTest, TheAccountCardsGearStandsAtItsRightEdgeWithOrWithoutAnAvatar)
{
    FakeBackend backend;
    const struct
    {
        const char* name;
        FakeBackend* backend;
        bool avatar;
    } builds[] = {{"signed-in", &backend, true}, {"local", nullptr, false}};
    for (const auto& build : builds) {
        SCOPED_TRACE(build.name);
        RunningApp app(dir.path(), clock, {.backend = build.backend});
        ASSERT_TRUE(app.activate());
        QQuickItem* card = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            return (card = itemIn(app.window->contentItem(), QStringLiteral("accountCard"))) && card->isVisible();
        }));
        QTest::mouseMove(app.window, sceneRect(card).center().toPoint());
        QQuickTest::qWaitForPolish(app.window);
        EXPECT_EQ(itemIn(card, QStringLiteral("accountAvatar"))->isVisible(), build.avatar);
        const QRectF gear = sceneRect(itemIn(card, QStringLiteral("accountGear")));
        EXPECT_EQ(sceneRect(card).right() - gear.right(), 12);
        EXPECT_NEAR(gear.center().y(), sceneRect(card).center().y(), 0.5);
        const QRectF email = sceneRect(itemIn(card, QStringLiteral("accountEmail")));
        EXPECT_EQ(gear.left() - email.right(), 12) << "the text takes the room up to the gear";
        app.saveScreenshots(QStringLiteral("sidebar-account-") + QLatin1String(build.name));
    }
}

// Closed and brought back by a second launch, the window keeps its place and size:
// it gives them to the window manager as its own, so that one places it there
// rather than as a new window.
TEST_F(MainWindowTest, ClosedAndLaunchedAgainTheWindowComesBackWhereItWas)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X display of its own (the app_tests.x11 test gives it one)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "xdotool and xprop are not installed (scripts/setup installs them)";
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    // moved and sized by the user, through the X server as a window manager would
    const QString id = QString::number(app.window->winId());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), id, u"300"_s, u"200"_s}), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), id, u"1000"_s, u"700"_s}), 0);
    const QRect placed(300, 200, 1000, 700);
    ASSERT_TRUE(processEventsUntil([&] { return app.window->geometry() == placed; })) << app.window->geometry().x();

    app.window->close();
    ASSERT_TRUE(processEventsUntil([&] { return !app.window->isVisible(); }));
    SingleInstance instance(dir.path());
    bringWindowsForwardOnRequest(instance, app.app->engine());
    Q_EMIT instance.showRequested(); // what a second launch asks
    ASSERT_TRUE(processEventsUntil([&] { return app.window->isExposed(); }));
    EXPECT_EQ(app.window->geometry(), placed);
    QProcess xprop;
    xprop.setProcessChannelMode(QProcess::MergedChannels);
    // closing let the X window go: the window shows in a new one
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(app.window->winId()), QStringLiteral("WM_NORMAL_HINTS")});
    ASSERT_TRUE(xprop.waitForFinished(10'000));
    const QString hints = QString::fromUtf8(xprop.readAll());
    EXPECT_TRUE(hints.contains(u"user specified location: 300, 200")) << hints.toStdString();
}

} // namespace
