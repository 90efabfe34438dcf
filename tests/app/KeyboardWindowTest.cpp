#include "MainWindowFixture.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"

namespace {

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
                 return (card = itemIn(app.window->contentItem(), QStringLiteral("card-") + report))
                        && card->isVisible();
             }));
             QQuickItem* button = itemIn(card, QStringLiteral("deleteTask"));
             ASSERT_TRUE(button);
             clickOn(app.window, button);
         }},
        {"noticeDialog",
         [&] { app.app->notices().post(QStringLiteral("Pendro"), QStringLiteral("Something to read.")); }},
    };
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } shortcuts[] = {
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_2, Qt::ControlModifier},
        {Qt::Key_5, Qt::ControlModifier},
        {Qt::Key_K, Qt::ControlModifier},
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
            EXPECT_TRUE(focus && focus->objectName().startsWith(QStringLiteral("confirm")))
                << "the focus stays in the dialog";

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
    const auto accentAround = [&](QQuickItem* item) { return ::accentAround(app.window, item, accent); };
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
            app.window->grabWindow().save(
                QStringLiteral(PENDRO_SCREENSHOT_DIR "/focus-%1-%2.png")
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
        store.projects().createTag(QStringLiteral("Project %1").arg(i));
    for (int i = 0; i < 7; ++i) {
        const QString task = *store.lifecycle().startTask(QStringLiteral("Task %1").arg(i));
        if (i < 3)
            store.projects().assignTag(task, store.tags()[i].id);
        clock.advance(std::chrono::minutes(10 + i));
    }
    store.lifecycle().stopActive(store.activeTask()->id);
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
             app.app->store().projects().createTag(QStringLiteral("Design"));
             ASSERT_TRUE(showPage(app, QStringLiteral("reports")));
             ASSERT_TRUE(tabTo(app.window, QStringLiteral("filterField")));
             QTest::keyClick(app.window, Qt::Key_Space);
             ASSERT_TRUE(processEventsUntil(
                 [&] { return itemIn(app.window->contentItem(), QStringLiteral("filterOption-1")); }));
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
        EXPECT_EQ(QStringList({right, left, down, up}), QStringList({c.second, c.first, c.second, c.first}))
            << before.toStdString();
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
        {"Change on the settings page", false,
         [](RunningApp& app) { ASSERT_TRUE(showPage(app, QStringLiteral("settings"))); }, "pickerChange",
         [](RunningApp& app) { return app.app->voice().hotkeySuspended() ? "recording" : "at rest"; }, "recording"},
        {"Previous on the reports page", false,
         [](RunningApp& app) { ASSERT_TRUE(showPage(app, QStringLiteral("reports"))); }, "previousButton",
         [](RunningApp& app) {
             return itemIn(app.window->contentItem(), QStringLiteral("periodLabel"))->property("text").toString();
         },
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

// The export buttons take the focus left to right, as they are read: CSV, JSON, PDF.
TEST_F(MainWindowTest, TheExportButtonsTakeTheFocusLeftToRight)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    const QString task =
        *app.app->store().lifecycle().startTask(QStringLiteral("Write the report")); // something to export
    clock.advance(std::chrono::minutes(20));
    app.app->store().lifecycle().stopActive(task);
    ASSERT_TRUE(showPage(app, QStringLiteral("reports")));
    QStringList order;
    qreal x = -1;
    for (QQuickItem* focused = tabTo(app.window, QStringLiteral("export"));
         focused && focused->objectName().startsWith(u"export"); focused = tabTo(app.window, QString(), {}, 1)) {
        order << focused->objectName();
        EXPECT_GT(sceneRect(focused).x(), x) << focused->objectName().toStdString();
        x = sceneRect(focused).x();
    }
    EXPECT_EQ(order,
              QStringList({QStringLiteral("exportCSV"), QStringLiteral("exportJSON"), QStringLiteral("exportPDF")}));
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
    const Case cases[] = {
        {"customFrom", "day"}, {"customTo", "today"}, {"customFrom", "month before"}, {"customTo", "day"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + ", " + c.pick);
        QQuickItem* field = nullptr;
        ASSERT_TRUE(processEventsUntil(
            [&] { return (field = itemIn(page, QString::fromLatin1(c.field))) && field->isVisible(); }));
        // a question typed first: the keyboard was in the Ask field
        QQuickItem* ask = itemIn(page, QStringLiteral("questionField"));
        ASSERT_TRUE(ask);
        clickOn(app.window, ask);
        typeKeys(app.window, "How long");
        ASSERT_TRUE(focusIn(app.window, ask));

        clickOn(app.window, field);
        QPointer<QQuickItem> grid;
        ASSERT_TRUE(processEventsUntil([&] {
            return (grid = itemIn(app.window->contentItem(), QStringLiteral("dayGrid"))) && grid->isVisible();
        }));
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
                if (item->property("activeFocusOnTab").toBool() && item->objectName().isEmpty()
                    && item->childItems().size() > 2)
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

// With no window manager nothing activates a window but the app itself: the first
// window asks once when it shows, or the flow's Return (a window shortcut) would do
// nothing once an answer has the keyboard. Run on a display of its own too (app_tests.x11).
TEST_F(MainWindowTest, TheFirstWindowIsActiveWhenItShowsSoReturnGoesOn)
{
    RunningApp app(dir.path(), clock, {.onboardingDone = false});
    ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == app.window; }));
    OnboardingState& onboarding = app.app->onboarding();
    for (const auto step :
         {OnboardingState::Step::HowItWorks, OnboardingState::Step::Permissions, OnboardingState::Step::Role}) {
        QTest::keyClick(app.window, Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return onboarding.step() == step; }));
    }
    QQuickItem* answer = itemIn(app.window->contentItem(), QStringLiteral("pill_engineer"));
    ASSERT_TRUE(answer);
    ASSERT_TRUE(processEventsUntil([&] { return answer->hasActiveFocus(); }));
    QTest::keyClick(app.window, Qt::Key_Space);
    QTest::keyClick(app.window, Qt::Key_Return);
    EXPECT_TRUE(processEventsUntil([&] { return onboarding.step() == OnboardingState::Step::UseCase; }));
}

// A page change in onboarding gives the keyboard to the new page's primary button,
// never to the Back the change hid: Return on Back, then Return goes on again.
TEST_F(MainWindowTest, AnOnboardingPageChangeGivesTheKeyboardToItsPrimaryButton)
{
    RunningApp app(dir.path(), clock, {.onboardingDone = false});
    ASSERT_TRUE(app.activate());
    OnboardingState& onboarding = app.app->onboarding();
    QQuickItem* primary = itemIn(app.window->contentItem(), QStringLiteral("primaryButton"));
    ASSERT_TRUE(primary);
    const auto onStep = [&](OnboardingState::Step step) {
        return processEventsUntil([&] { return onboarding.step() == step; });
    };
    EXPECT_TRUE(processEventsUntil([&] { return primary->hasActiveFocus(); })) << "the first page";
    QTest::keyClick(app.window, Qt::Key_Return);
    ASSERT_TRUE(onStep(OnboardingState::Step::HowItWorks));
    EXPECT_TRUE(processEventsUntil([&] { return primary->hasActiveFocus(); })) << "the next page";

    ASSERT_TRUE(tabTo(app.window, QStringLiteral("backButton")));
    QTest::keyClick(app.window, Qt::Key_Return);
    ASSERT_TRUE(onStep(OnboardingState::Step::Welcome));
    EXPECT_TRUE(processEventsUntil([&] { return primary->hasActiveFocus(); })) << "back on the first page";
    QTest::keyClick(app.window, Qt::Key_Return);
    EXPECT_TRUE(onStep(OnboardingState::Step::HowItWorks)) << "Welcome's Return goes on, with no Tab before it";
}

// A question with no answer yet holds its primary button back: the page change
// gives the keyboard to its first answer instead, its ring drawn, whether the page
// came by Return or by a click on the primary button. Once answered, Return goes
// on; back on an answered question the primary button has the keyboard again.
TEST_F(MainWindowTest, AQuestionWithNoAnswerGivesTheKeyboardToItsFirstAnswer)
{
    RunningApp app(dir.path(), clock, {.onboardingDone = false});
    ASSERT_TRUE(app.activate());
    OnboardingState& onboarding = app.app->onboarding();
    QQuickItem* primary = itemIn(app.window->contentItem(), QStringLiteral("primaryButton"));
    QQuickItem* back = itemIn(app.window->contentItem(), QStringLiteral("backButton"));
    ASSERT_TRUE(primary && back);
    const auto onStep = [&](OnboardingState::Step step) {
        return processEventsUntil([&] { return onboarding.step() == step; });
    };
    const auto focused = [&] {
        QQuickItem* focus = app.window->activeFocusItem();
        return !focus                          ? QStringLiteral("none")
               : focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                               : focus->objectName();
    };
    // The accent drawn in the ring's band just outside an item.
    const auto ringAround = [&](const QString& name) {
        QQuickItem* item = itemIn(app.window->contentItem(), name);
        return item ? accentAround(app.window, item, app.app->theme().colors().accent, true) : -1;
    };
    const auto firstAnswerHasTheKeyboard = [&](const char* first, const char* second) {
        SCOPED_TRACE(first);
        EXPECT_TRUE(processEventsUntil([&] { return focused() == QLatin1String(first); })) << focused().toStdString();
        // its ring, and none around the answer next to it
        EXPECT_TRUE(processEventsUntil([&] {
            return ringAround(QLatin1String(first)) > ringAround(QLatin1String(second)) + 100;
        })) << ringAround(QLatin1String(first))
            << " against " << ringAround(QLatin1String(second));
    };

    for (const auto step :
         {OnboardingState::Step::HowItWorks, OnboardingState::Step::Permissions, OnboardingState::Step::Role}) {
        QTest::keyClick(app.window, Qt::Key_Return);
        ASSERT_TRUE(onStep(step));
    }
    firstAnswerHasTheKeyboard("pill_engineer", "pill_designer");
    app.saveScreenshots(QStringLiteral("onboarding-role-first-answer"));
    QTest::keyClick(app.window, Qt::Key_Space);
    EXPECT_EQ(onboarding.role(), QStringLiteral("engineer"));
    QTest::keyClick(app.window, Qt::Key_Return);
    ASSERT_TRUE(onStep(OnboardingState::Step::UseCase));
    firstAnswerHasTheKeyboard("pill_billing", "pill_awareness");

    // answered, gone back to: the primary button has it
    QTest::keyClick(app.window, Qt::Key_Right);
    EXPECT_EQ(onboarding.useCase(), QStringLiteral("awareness"));
    QTest::keyClick(app.window, Qt::Key_Return);
    ASSERT_TRUE(onStep(OnboardingState::Step::Source));
    clickOn(app.window, back);
    ASSERT_TRUE(onStep(OnboardingState::Step::UseCase));
    EXPECT_TRUE(processEventsUntil([&] { return primary->hasActiveFocus(); })) << focused().toStdString();

    // on by a click, to a question with no answer yet
    clickOn(app.window, primary);
    ASSERT_TRUE(onStep(OnboardingState::Step::Source));
    firstAnswerHasTheKeyboard("pill_search", "pill_referral");
}

// Return, or the keypad's Enter, on the answer that has the keyboard chooses it and
// goes on, as Return does on the rest of the flow: on the first answer as the
// question arrives, and on another one Tab went to after an answer was chosen.
TEST_F(MainWindowTest, ReturnOnAnAnswerChoosesItAndGoesOn)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Return", Qt::Key_Return, {}}, {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningApp app(dir.path(), clock, {.onboardingDone = false});
        ASSERT_TRUE(app.activate());
        OnboardingState& onboarding = app.app->onboarding();
        const auto onStep = [&](OnboardingState::Step step) {
            return processEventsUntil([&] { return onboarding.step() == step; });
        };
        for (const auto step :
             {OnboardingState::Step::HowItWorks, OnboardingState::Step::Permissions, OnboardingState::Step::Role}) {
            QTest::keyClick(app.window, Qt::Key_Return);
            ASSERT_TRUE(onStep(step));
        }
        QQuickItem* first = itemIn(app.window->contentItem(), QStringLiteral("pill_engineer"));
        ASSERT_TRUE(first);
        ASSERT_TRUE(processEventsUntil([&] { return first->hasActiveFocus(); }));
        QTest::keyClick(app.window, c.key, c.modifiers);
        EXPECT_EQ(onboarding.role(), QStringLiteral("engineer"));
        ASSERT_TRUE(onStep(OnboardingState::Step::UseCase));

        QTest::keyClick(app.window, Qt::Key_Space); // the first answer chosen, then another one reached by Tab
        const QString chosen = onboarding.useCase();
        ASSERT_FALSE(chosen.isEmpty());
        QQuickItem* other = tabTo(app.window, QStringLiteral("pill_"), {}, 1);
        ASSERT_TRUE(other);
        const QString otherName = other->objectName(); // the page goes, and its answers with it
        QTest::keyClick(app.window, c.key, c.modifiers);
        EXPECT_EQ(QStringLiteral("pill_") + onboarding.useCase(), otherName) << "not " << chosen.toStdString();
        EXPECT_TRUE(onStep(OnboardingState::Step::Source));
    }
}

// In the dictionary, Return in a new term's Hint adds the term and takes the
// keyboard back to Term, so the next word typed starts the next term.
TEST_F(MainWindowTest, ReturnInTheHintAddsTheTermAndGoesBackToTerm)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    QTest::keyClick(app.window, Qt::Key_4, Qt::ControlModifier);
    const auto find = [&](const char* name) { return itemIn(app.window->contentItem(), QString::fromLatin1(name)); };
    QQuickItem* term = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (term = find("addTerm")) && term->isVisible(); }));
    QQuickTest::qWaitForPolish(app.window);
    clickOn(app.window, term);
    typeKeys(app.window, "Kubernetes");
    QTest::keyClick(app.window, Qt::Key_Tab);
    QQuickItem* hint = find("addHint");
    ASSERT_TRUE(hint && focusIn(app.window, hint));
    typeKeys(app.window, "koo-ber-net-eez");
    QTest::keyClick(app.window, Qt::Key_Return);
    QCoreApplication::processEvents();
    QQuickTest::qWaitForPolish(app.window);
    const auto& entries = app.app->dictionary().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().term, QStringLiteral("Kubernetes"));
    EXPECT_EQ(entries.first().hint, QStringLiteral("koo-ber-net-eez"));
    term = find("addTerm");
    EXPECT_TRUE(focusIn(app.window, term)) << "the keyboard back in Term";
    typeKeys(app.window, "Grafana");
    EXPECT_EQ(term->property("text").toString(), QStringLiteral("Grafana")) << "the next word starts the next term";
    EXPECT_EQ(find("addHint")->property("text").toString(), QString());
}

// Ctrl+K from far down the home page brings the whole input bar into sight, its
// top edge too, with the keyboard in its field.
TEST_F(MainWindowTest, CtrlKBringsTheWholeInputBarIntoSight)
{
    RunningApp app(dir.path(), clock);
    app.window->resize(900, 600);
    ASSERT_TRUE(app.activate());
    for (int i = 1; i <= 12; ++i)
        app.type(QStringLiteral("Task %1").arg(i));
    auto* home = itemIn(app.window->contentItem(), QStringLiteral("homePage"));
    QQuickItem* bar = itemIn(app.window->contentItem(), QStringLiteral("inputBar"));
    ASSERT_TRUE(home && bar);
    ASSERT_TRUE(processEventsUntil([&] { return cardsStacked(app.list()); }));
    ASSERT_TRUE(wheelToTheEnd(app.window, home, home));
    const QRectF sight = sceneRect(home);
    ASSERT_LT(sceneRect(bar).bottom(), sight.top()) << "the bar scrolled away: " << home->property("contentY").toReal()
                                                    << " of " << home->property("contentHeight").toReal();

    QTest::keyClick(app.window, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return focusIn(app.window, bar); }));
    QQuickTest::qWaitForPolish(app.window);
    const QRectF shown = sceneRect(bar);
    EXPECT_GE(shown.top(), sight.top()) << "its top edge in sight";
    EXPECT_LE(shown.bottom(), sight.bottom());
}

} // namespace
namespace {

// Every menu, drop-down, dialog and sheet of the app, opened from the keyboard and
// closed by Escape or by a choice: the keyboard is back on the control that opened
// it, its ring drawn, so Tab goes on from there. After a deletion it is on the row
// now at the deleted one's place.
TEST_F(MainWindowTest, TheKeyboardComesBackToWhatOpenedAPopupOrADialog)
{
    using Keys = QList<Qt::Key>;
    const Keys escape{Qt::Key_Escape};
    const Keys choose{Qt::Key_Down, Qt::Key_Return};
    struct Case
    {
        const char* name;
        const char* page;
        const char* opener; // its name's start: Tab reaches it
        const char* popup;
        Keys close;
        // The row the keyboard goes to instead of the opener: an item's name.
        std::function<QString(RunningApp&, QQuickItem* opener)> after = nullptr;
        // What the user does first: opens the sheet the opener lies in.
        std::function<void(RunningApp&)> before = nullptr;
    };
    const auto taskId = [](RunningApp& app, const QString& title) {
        for (const TaskModel& task : app.app->store().tasks())
            if (task.title == title)
                return task.id;
        return QString();
    };
    // The row of the term its button does not delete.
    const auto otherEntry = [](RunningApp& app, QQuickItem* opener) {
        for (const auto& entry : app.app->dictionary().entries()) {
            QQuickItem* row = itemIn(app.window->contentItem(), QStringLiteral("entry-") + entry.id);
            if (row && !row->isAncestorOf(opener))
                return row->objectName();
        }
        return QString();
    };
    const auto openSheet = [](RunningApp& app) {
        ASSERT_TRUE(tabTo(app.window, QStringLiteral("bulkImportButton")));
        QTest::keyClick(app.window, Qt::Key_Return);
        QObject* sheet = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            sheet = app.window->findChild<QObject*>(QStringLiteral("bulkImportSheet"));
            return sheet && sheet->property("opened").toBool();
        }));
    };
    const auto customPeriod = [](RunningApp& app) {
        QQuickItem* page = itemIn(app.window->contentItem(), QStringLiteral("reportsPage"));
        ASSERT_TRUE(page);
        QObject* period = page->property("model").value<QObject*>()->property("period").value<QObject*>();
        QMetaObject::invokeMethod(period, "selectRange", Q_ARG(QString, QStringLiteral("custom")));
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem* field = itemIn(page, QStringLiteral("customFrom"));
            return field && field->isVisible();
        }));
    };
    const Case cases[] = {
        {"task deletion kept", "home", "deleteTask", "deleteConfirm", escape},
        {"task deleted",
         "home",
         "deleteTask",
         "deleteConfirm",
         {Qt::Key_Tab, Qt::Key_Return},
         [&](RunningApp& app, QQuickItem*) {
             return QStringLiteral("card-") + taskId(app, QStringLiteral("Write the report"));
         }},
        {"card's project menu", "home", "projectControl", "projectMenu", escape},
        {"card's project chosen", "home", "projectControl", "projectMenu", choose},
        {"day calendar", "home", "dayLabel", "calendarPopover", escape},
        {"day filter", "home", "projectFilter", "filterMenu", escape},
        {"day filter chosen", "home", "projectFilter", "filterMenu", choose},
        {"assign menu", "projects", "assignButton", "assignMenu", escape},
        {"project deletion kept", "projects", "deleteProjectButton", "deleteProjectDialog", escape},
        {"reports filter", "reports", "filterField", "filterMenu", escape},
        {"reports filter chosen", "reports", "filterField", "filterMenu", choose},
        {"custom period's start", "reports", "customFrom", "datePopup", escape, nullptr, customPeriod},
        {"bulk import sheet", "dictionary", "bulkImportButton", "bulkImportSheet", escape},
        {"import target menu", "dictionary", "importTarget", "importTargetMenu", escape, nullptr, openSheet},
        {"term deletion kept", "dictionary", "removeEntryButton", "deleteEntryDialog", escape},
        {"term deleted",
         "dictionary",
         "removeEntryButton",
         "deleteEntryDialog",
         {Qt::Key_Tab, Qt::Key_Return},
         otherEntry},
        {"role menu", "account", "roleButton", "roleMenu", escape},
        {"role chosen", "account", "roleButton", "roleMenu", choose},
        {"sign-out kept", "account", "signOutButton", "signOutDialog", escape},
        {"account deletion kept", "account", "deleteButton", "deleteDialog", escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data; // each case on a day and a dictionary of its own
        Paths::setAppDataDirForTesting(data.path());
        FakeBackend backend; // signed in: the account page has its role and its deletion
        RunningApp app(data.path(), clock, {.backend = &backend});
        ASSERT_TRUE(app.window);
        ASSERT_TRUE(app.activate());
        AppStore& store = app.app->store();
        const QString design = store.projects().createTag(QStringLiteral("Design"));
        app.type(QStringLiteral("Write the report"));
        store.projects().assignTag(store.activeTask()->id, design);
        app.type(QStringLiteral("Email")); // running, first, with no project
        app.app->dictionary().addEntry(QStringLiteral("Kubernetes"), QString());
        app.app->dictionary().addEntry(QStringLiteral("Grafana"), QString());
        ASSERT_TRUE(showPage(app, QString::fromLatin1(c.page)));
        if (c.before)
            c.before(app);
        if (HasFatalFailure())
            return;

        QPointer<QQuickItem> opener = tabTo(app.window, QString::fromLatin1(c.opener));
        ASSERT_TRUE(opener);
        if (c.name == std::string("reports filter"))
            app.saveScreenshots(QStringLiteral("reports-filter-focus"));
        const QString after = c.after ? c.after(app, opener) : QString();
        QTest::keyClick(app.window, Qt::Key_Return);
        QObject* popup = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            // its own when a control holds one, as each date field does
            popup = opener->findChild<QObject*>(QString::fromLatin1(c.popup));
            if (!popup)
                popup = app.window->findChild<QObject*>(QString::fromLatin1(c.popup));
            return popup && popup->property("opened").toBool();
        }));
        EXPECT_FALSE(opener->hasActiveFocus()) << "the keyboard is in the popup";
        for (const Qt::Key key : c.close)
            QTest::keyClick(app.window, key);
        ASSERT_TRUE(processEventsUntil([&] { return !popup->property("visible").toBool(); }));

        // where the keyboard is: the names of the focused item and the items around it
        const auto focusedName = [&] {
            QStringList names;
            for (QQuickItem* at = app.window->activeFocusItem(); at; at = at->parentItem())
                if (!at->objectName().isEmpty())
                    names << at->objectName();
            return names.isEmpty() ? QStringLiteral("none") : names.join(u" in ");
        };
        if (after.isEmpty()) {
            EXPECT_TRUE(processEventsUntil([&] { return opener && opener->hasActiveFocus(); }))
                << focusedName().toStdString();
            // its ring, where it draws one
            if (QQuickItem* ring = opener ? opener->findChild<QQuickItem*>(QStringLiteral("focusRing")) : nullptr)
                EXPECT_TRUE(ring->isVisible());
        } else {
            EXPECT_TRUE(processEventsUntil([&] {
                QQuickItem* row = itemIn(app.window->contentItem(), after, Among::live);
                return row && focusIn(app.window, row);
            })) << focusedName().toStdString()
                << ", not in " << after.toStdString();
        }
        if (c.close == escape)
            app.saveScreenshots(QStringLiteral("focus-back-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
    }
}

} // namespace
