#include "MainWindowFixture.h"

namespace {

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
        quick->grabWindow().save(
            QStringLiteral(PENDRO_SCREENSHOT_DIR "/settings-window-%1.png").arg(QLatin1String(mode)));
    }

    settings->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return !settings->isVisible(); }));
    const int readsWhenClosed = app.desktop->fakePermissions.reads;
    app.desktop->events.emitDidBecomeActive();
    EXPECT_EQ(app.desktop->fakePermissions.reads, readsWhenClosed);
}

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
        {"no feed", false,
         QStringLiteral("This build does not check for updates: they come with your system's packages."), false,
         QStringLiteral("Updates come with your system's packages.")},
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
        ASSERT_TRUE(processEventsUntil(
            [&] { return (about = itemIn(app.window->contentItem(), QStringLiteral("aboutRow"))); }));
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
    RunningApp app(
        dir.path(), clock,
        {.updateFeedUrl = feed.baseUrl() + QStringLiteral("/releases/latest.json"), .updateFeedTls = feed.clientTls()});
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

// The settings page's theme choices each have their own icon: "System" is a ring
// with its left half filled, no second sun beside "Light".
// On a desktop without a tray the tray's row says so, in its hint, for as long as
// no panel runs; the switch keeps the setting for when one does.
TEST_F(MainWindowTest, TheTrayRowSaysWhenTheDesktopHasNoTray)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    app.app->root().content()->selectSectionByName(QStringLiteral("settings"));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(
        processEventsUntil([&] { return (row = itemIn(app.window->contentItem(), QStringLiteral("trayRow"))); }));
    QQuickItem* hint = itemIn(row, QStringLiteral("rowHint"));
    ASSERT_TRUE(hint);
    const QString always =
        QStringLiteral("The running task and its time, with stop, done and switch, without opening the window.");
    const struct
    {
        const char* name;
        bool host;
        QString hint;
    } desktops[] = {
        {"no tray", false, always + QStringLiteral("\nThis desktop has no tray: the item shows once one starts.")},
        {"a panel starts", true, always},
    };
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(desktop.name);
        app.desktop->fakeTray.setHost(desktop.host);
        QQuickTest::qWaitForPolish(app.window);
        EXPECT_EQ(hint->property("text").toString(), desktop.hint);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(itemIn(row, QStringLiteral("menuBarSwitch"))->property("checked").toBool());
        app.saveScreenshots(QStringLiteral("settings-tray-") + QString::fromLatin1(desktop.name).replace(u' ', u'-'));
    }
}

TEST_F(MainWindowTest, TheThemeChoicesEachHaveTheirOwnIcon)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.app->theme().setMode(QStringLiteral("light"));
    app.app->root().content()->selectSectionByName(QStringLiteral("settings"));
    QQuickItem* control = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] { return (control = itemIn(app.window->contentItem(), QStringLiteral("themeControl"))); }));
    QQuickTest::qWaitForPolish(app.window);
    QList<QQuickItem*> icons = shownItemsOf(control, "SymbolIcon");
    ASSERT_EQ(icons.size(), 3);
    std::sort(icons.begin(), icons.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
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

} // namespace
