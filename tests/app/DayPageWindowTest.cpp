#include "MainWindowFixture.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedDays.h"

namespace {

TEST_F(MainWindowTest, ATypedTitleStartsATaskThatSurvivesARestartAndASecondTitleSwitches)
{
    QString firstId;
    {
        RunningApp app(dir.path(), clock);
        ASSERT_TRUE(app.window);
        app.type(QStringLiteral("  Write the <b>report</b>\n"));
        EXPECT_EQ(app.input()->property("text").toString(), QString()) << "the field empties once the task runs";

        const QJsonArray tasks = storedArray(file(), SettingsKeys::tasks);
        ASSERT_EQ(tasks.size(), 1);
        firstId = tasks[0][QStringLiteral("id")].toString();
        EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), QStringLiteral("Write the <b>report</b>"));
        EXPECT_TRUE(tasks[0][QStringLiteral("isActive")].toBool());
        const QJsonArray entries = storedArray(file(), SettingsKeys::timeEntries);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0][QStringLiteral("taskId")].toString(), firstId);
        const QJsonArray logs = storedArray(file(), SettingsKeys::switchLogs);
        ASSERT_EQ(logs.size(), 1);
        EXPECT_EQ(logs[0][QStringLiteral("toTaskId")].toString(), firstId);
        EXPECT_EQ(app.app->outbox().pendingCount(), 3);

        // Shown as typed (markup is not rendered), with a live duration.
        EXPECT_EQ(app.shownTexts(), QStringList({QStringLiteral("Write the <b>report</b>"), QStringLiteral("0s")}));
        clock.advance(std::chrono::seconds(65));
        app.app->store().liveTicker().tick();
        EXPECT_EQ(app.shownTexts(), QStringList({QStringLiteral("Write the <b>report</b>"), QStringLiteral("1m 05s")}));

        app.type(QStringLiteral("   "));
        EXPECT_EQ(app.input()->property("text").toString(), QStringLiteral("   "))
            << "nothing started, nothing cleared";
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
    const QJsonArray tasks = storedArray(file(), SettingsKeys::tasks);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_FALSE(tasks[0][QStringLiteral("isActive")].toBool());
    EXPECT_TRUE(tasks[1][QStringLiteral("isActive")].toBool());
    const QJsonArray entries = storedArray(file(), SettingsKeys::timeEntries);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0][QStringLiteral("durationMs")].toInteger(), 75'000);
    EXPECT_EQ(storedArray(file(), SettingsKeys::switchLogs).size(), 2);
    EXPECT_EQ(app.shownTexts(), QStringList({QStringLiteral("Email"), QStringLiteral("0s"),
                                             QStringLiteral("Write the <b>report</b>"), QStringLiteral("1m 15s")}));
    EXPECT_EQ(app.app->outbox().pendingCount(), 3 + 5);
}

// A long paste into the task field: the field holds what a title keeps, 500
// characters, so a key typed after it lands nowhere (and costs what a key into a
// 500-character field costs), and Return starts the task the field shows. White
// space before the paste takes none of the title's room.
TEST_F(MainWindowTest, APasteLongerThanATitleKeepsWhatTheTitleKeeps)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.activate());
    QString words;
    for (int i = 0; words.size() < 5000; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    const QString title = words.left(500); // ends inside "word72"
    ASSERT_FALSE(title.endsWith(u' '));
    struct Case
    {
        const char* name;
        QString pasted;
    };
    const Case cases[] = {
        {"words alone", words},
        {"after leading spaces", QStringLiteral("      ") + words},
    };
    qsizetype started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(app.window, Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(processEventsUntil([&] { return app.input()->property("activeFocus").toBool(); }));
        QTest::keyClick(app.window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(app.input()->property("text").toString(), title);
        QTest::keyClick(app.window, Qt::Key_X);
        EXPECT_EQ(app.input()->property("text").toString(), title);

        QTest::keyClick(app.window, Qt::Key_Return);
        const QJsonArray tasks = storedArray(file(), SettingsKeys::tasks);
        ASSERT_EQ(tasks.size(), ++started);
        EXPECT_EQ(tasks.last()[QStringLiteral("title")].toString(), title);
        EXPECT_EQ(app.input()->property("text").toString(), QString());
    }
}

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
    EXPECT_EQ(banner->property("text").toString(), UnsavedChanges::saveFailedMessage);
    EXPECT_EQ(banner->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(storedArray(file(), SettingsKeys::tasks).isEmpty());
    QQuickTest::qWaitForPolish(app.window);
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    app.window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/main-window-save-error.png"));

    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(banner->property("visible").toBool());
    const QJsonArray tasks = storedArray(file(), SettingsKeys::tasks);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0][QStringLiteral("title")].toString(), QStringLiteral("Call the bank"));
    EXPECT_EQ(app.app->outbox().pendingCount(), 3) << "and its operations are queued with it";
}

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
    app.app->store().lifecycle().stopActive(app.app->store().activeTask()->id);
    clock.advance(std::chrono::hours(24)); // midnight turns the view to the new day
    ASSERT_EQ(app.app->store().days().currentDate(), QStringLiteral("2024-05-02"));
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
            return !card->objectName().startsWith(QStringLiteral("card-")) || !card->isVisible()
                   || card->property("pooled").toBool();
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
        {"a click on a day",
         [&] {
             openByMouse();
             clickAt(QStringLiteral("day-2024-05-01"));
         },
         QStringLiteral("Yesterday"),
         {QStringLiteral("Plan the sprint")}},
        {"Shift and a click, then a click",
         [&] {
             openByMouse();
             clickAt(QStringLiteral("day-2024-05-02"), Qt::ShiftModifier);
             EXPECT_TRUE(processEventsUntil([&] { return itemIn(scene, QStringLiteral("rangeHint"))->isVisible(); }));
             EXPECT_TRUE(isOpen()) << "a range started keeps it open";
             clickAt(QStringLiteral("day-2024-05-01")); // the end before the start
         },
         QStringLiteral("May 1 to May 2"),
         {QStringLiteral("Write the report"), QStringLiteral("Plan the sprint")}},
        {"the quick pick",
         [&] {
             openByMouse();
             clickAt(QStringLiteral("pick-Today"));
         },
         QStringLiteral("Today"),
         {QStringLiteral("Write the report")}},
        {"the keyboard: the viewed day, a day back, Return",
         [&] {
             openByKeyboard();
             QQuickItem* today = itemIn(scene, QStringLiteral("day-2024-05-02"));
             ASSERT_TRUE(today && today->hasActiveFocus()) << "the keyboard starts on the viewed day";
             press(Qt::Key_Left);
             press(Qt::Key_Return);
         },
         QStringLiteral("Yesterday"),
         {QStringLiteral("Plan the sprint")}},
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
         QStringLiteral("Today"),
         {QStringLiteral("Write the report")}},
        {"the keyboard: Escape",
         [&] {
             openByKeyboard();
             press(Qt::Key_Escape);
         },
         QStringLiteral("Today"),
         {QStringLiteral("Write the report")}},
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

// The home page asks the assistant for today's summary and shows it below the
// greeting: header, the narrative as plain text and the digest of the day.
TEST_F(MainWindowTest, HomeShowsTodaysSummary)
{
    FakeBackend backend;
    backend.script(
        "GET", QStringLiteral("/ai/summary/daily"),
        {FakeBackend::Reply::json(
            200, QByteArray(R"({"narrative":"A focused morning on <b>Pendro</b>: two long )"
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
    EXPECT_TRUE(
        narrative->property("text").toString().startsWith(QStringLiteral("A focused morning on <b>Pendro</b>")));
    QQuickItem* stats = itemIn(card, QStringLiteral("summaryStats"));
    EXPECT_EQ(stats->property("text").toString(),
              QStringLiteral("5h 10m 00s  \u00B7  4 tasks  \u00B7  2 focus blocks  \u00B7  top: Pendro"));
    EXPECT_EQ(itemIn(card, QStringLiteral("aiCaption"))->property("text").toString(), QStringLiteral("AI · TODAY"));

    app.saveScreenshots(QStringLiteral("home-summary"));

    // another day shows no card; today again shows the same summary, asked once
    app.app->store().days().goToDay(QStringLiteral("2024-05-01"));
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->height(), 0);
    app.app->store().days().goToDay(QStringLiteral("2024-05-02"));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(backend.requests("GET", "/ai/summary/daily").size(), 1);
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
    const QString markup = store.projects().createTag(QStringLiteral("<b>WWWW</b>"));
    const QString ampersand = store.projects().createTag(QStringLiteral("R&D"));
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
            app.window->grabWindow().save(
                QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2.png").arg(name, QLatin1String(mode)));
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
        << "the menu at " << sceneRect(surface).x() << ", " << sceneRect(surface).width() << " wide, in "
        << window.width();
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
        << "the menu at " << sceneRect(surface).x() << ", " << sceneRect(surface).width() << " wide, in "
        << window.width();
    screenshots(QStringLiteral("menu-filter"));
    clickOn(app.window, row(filter, 1));
    EXPECT_TRUE(processEventsUntil([&] { return !filter->property("visible").toBool(); })) << "closed by the choice";
    EXPECT_EQ(store.days().projectFilter().kind, ProjectFilter::Kind::Unassigned);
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
    ASSERT_TRUE(processEventsUntil(
        [&] { return (addReason = itemIn(running, QStringLiteral("addReason"))) && addReason->isVisible(); }));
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

// In the dark set the first colour's marks stand out from the card as graphics must
// (3:1): the project's dot on a task's chip, its badge on the projects page (whose
// initials read on it as text must, 4.5:1); and so does the chosen period.
TEST_F(MainWindowTest, InTheDarkSetTheFirstColoursMarksAndTheChosenPeriodStandOut)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    AppStore& store = app.app->store();
    const QString project = store.projects().createTag(QStringLiteral("Design"));
    ASSERT_EQ(store.tags().first().colorIndex, 0);
    app.type(QStringLiteral("Draw the icons"));
    store.projects().assignTag(store.activeTask()->id, project);
    app.app->theme().setMode(QStringLiteral("dark"));
    const PendroColors& dark = PendroColors::dark();
    const auto colorOf = [](QQuickItem* item) { return item->property("color").value<QColor>(); };
    const auto shown = [&](const char* name) {
        QQuickItem* item = nullptr;
        processEventsUntil(
            [&] { return (item = itemIn(app.window->contentItem(), QString::fromLatin1(name))) && item->isVisible(); });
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

} // namespace
namespace {

// A long day, a card of two lines among its 32, scrolled to its foot by the wheel:
// "Day started" stands below the last card, whole in sight, with the page's bottom
// margin under it; the same for the calendar's "This week". No binding goes round
// in a loop on the way.
TEST_F(MainWindowTest, ALongDaysPageEndsBelowItsLastCard)
{
    LogCapture log;
    clock.setNow(QDateTime::fromString(QStringLiteral("2024-05-01T09:00:00Z"), Qt::ISODate));
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.window->resize(1200, 780);
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    for (int i = 1; i <= 3; ++i) { // the day before, in the same week
        store.lifecycle().startTask(QStringLiteral("Yesterday %1").arg(i));
        clock.advance(std::chrono::minutes(20));
    }
    store.lifecycle().stopActive(store.activeTask()->id);
    clock.advance(std::chrono::hours(22));
    ASSERT_EQ(store.days().currentDate(), QStringLiteral("2024-05-02"));
    for (int i = 1; i <= 32; ++i) {
        store.lifecycle().startTask(
            i == 7 ? QStringLiteral("Write the quarterly report for the board with every figure of the "
                                    "spring, the notes of the last three meetings and a summary for all")
                   : QStringLiteral("Task %1").arg(i));
        clock.advance(std::chrono::minutes(9));
    }
    QQuickItem* scene = app.window->contentItem();
    auto* home = itemIn(scene, QStringLiteral("homePage"));
    ASSERT_TRUE(home);
    ASSERT_TRUE(processEventsUntil([&] { return cardsStacked(app.list()); }));

    const auto checkTheFoot = [&](const QString& screenshot, int cards) {
        ASSERT_TRUE(wheelToTheEnd(app.window, home, home));
        QQuickItem* started = itemIn(scene, QStringLiteral("dayStarted"));
        ASSERT_TRUE(started && started->isVisible());
        QQuickItem* last = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            last = nullptr;
            for (QQuickItem* card : app.list()->property("contentItem").value<QQuickItem*>()->childItems())
                if (card->objectName().startsWith(u"card-") && card->isVisible() && !card->property("pooled").toBool()
                    && (!last || card->property("index").toInt() > last->property("index").toInt()))
                    last = card;
            return last && last->property("index").toInt() == cards - 1 && cardsStacked(app.list());
        }));
        const QRectF card = sceneRect(last);
        const QRectF label = sceneRect(started);
        const QRectF sight = sceneRect(home);
        SCOPED_TRACE(screenshot.toStdString());
        EXPECT_GE(label.top() + 0.5, card.bottom()) << "the label below the last card (to the pixel)";
        EXPECT_LE(label.bottom(), sight.bottom()) << "whole in sight";
        const qreal underLabel =
            home->property("contentHeight").toReal()
            - started->mapToItem(home->property("contentItem").value<QQuickItem*>(), QPointF(0, started->height())).y();
        EXPECT_NEAR(underLabel, 48, 0.5) << "the page's bottom margin";
        app.saveScreenshots(screenshot);
    };
    checkTheFoot(QStringLiteral("home-long-day-foot"), 32);

    home->setProperty("contentY", 0); // back up to the day strip
    QQuickTest::qWaitForPolish(app.window);
    clickOn(app.window, itemIn(scene, QStringLiteral("dayLabel")));
    QQuickItem* week = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] { return (week = itemIn(scene, QStringLiteral("pick-This week"))) && week->isVisible(); }));
    clickOn(app.window, week);
    QObject* popover = app.window->findChild<QObject*>(QStringLiteral("calendarPopover"));
    ASSERT_TRUE(popover);
    ASSERT_TRUE(processEventsUntil([&] { return !popover->property("opened").toBool(); }));
    ASSERT_TRUE(
        processEventsUntil([&] { return app.list()->property("count").toInt() == 35 && cardsStacked(app.list()); }));
    checkTheFoot(QStringLiteral("home-long-week-foot"), 35);

    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"Binding loop")) << line.toStdString();
}

} // namespace
namespace {

// The running card's history open, the window closed and opened again, the day
// moved to yesterday and back from the keyboard, then Tab down the cards: at every
// step each card stands below the one before with the list's gap, none over the
// running card's foot.
TEST_F(MainWindowTest, TheCardsKeepTheirGapAfterTheHistoryOpensAndTheDayMoves)
{
    clock.setNow(QDateTime::fromString(QStringLiteral("2024-05-01T15:00:00Z"), Qt::ISODate));
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    app.desktop->fakeAppearance.setAnimationsEnabled(true); // cards leave and come in as the user sees them
    app.app->theme().setMode(QStringLiteral("dark"));
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    QString report;
    // yesterday: the report between two calls, so its card is on both days with other rows
    for (const char* title : {"Write the report", "Call the printer", "Write the report", "Call the office"}) {
        app.type(QString::fromLatin1(title));
        if (report.isEmpty())
            report = store.activeTask()->id;
        clock.advance(std::chrono::minutes(20));
    }
    store.lifecycle().stopActive(store.activeTask()->id);
    clock.advance(std::chrono::hours(18));
    ASSERT_EQ(store.days().currentDate(), QStringLiteral("2024-05-02"));
    store.lifecycle().switchTo(report);
    clock.advance(std::chrono::minutes(10));
    for (const char* title : {"Email", "Review the budget", "Plan the sprint", "Call the bank"}) {
        app.type(QString::fromLatin1(title));
        clock.advance(std::chrono::minutes(10));
    }
    for (int i = 0; i < 3; ++i) { // the report resumed, between other tasks: its history has rows
        store.lifecycle().switchTo(report);
        clock.advance(std::chrono::minutes(5));
        app.type(QStringLiteral("Interruption %1").arg(i));
        clock.advance(std::chrono::minutes(5));
    }
    store.lifecycle().switchTo(report);
    QQuickItem* list = app.list();
    ASSERT_TRUE(processEventsUntil([&] { return cardsStacked(list); }));
    QQuickItem* toggle = tabTo(app.window, QStringLiteral("activityToggle"));
    ASSERT_TRUE(toggle && itemIn(list, QStringLiteral("card-") + report)->isAncestorOf(toggle));
    QTest::keyClick(app.window, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return itemIn(list, QStringLiteral("history")); }));

    app.window->close();
    ASSERT_TRUE(processEventsUntil([&] { return !app.window->isVisible(); }));
    ASSERT_TRUE(app.activate());
    const auto stepDay = [&](const char* button) {
        ASSERT_TRUE(tabTo(app.window, QString::fromLatin1(button)));
        QTest::keyClick(app.window, Qt::Key_Return);
    };
    stepDay("previousDay");
    ASSERT_TRUE(processEventsUntil([&] { return !store.days().isViewingToday(); }));
    stepDay("nextDay");
    ASSERT_TRUE(processEventsUntil([&] { return store.days().isViewingToday(); }));

    // where each card in sight stands, top to bottom
    const auto stacking = [&] {
        QList<QQuickItem*> cards = list->property("contentItem").value<QQuickItem*>()->childItems();
        cards.removeIf([](QQuickItem* card) {
            return !card->objectName().startsWith(u"card-") || card->property("pooled").toBool() || !card->isVisible();
        });
        std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        QString out;
        for (QQuickItem* card : std::as_const(cards))
            out += QStringLiteral("%1: %2-%3 ")
                       .arg(card->property("index").toInt())
                       .arg(card->y())
                       .arg(card->y() + card->height());
        return out.toStdString();
    };
    for (int tab = 0; tab <= 16; ++tab) {
        SCOPED_TRACE(testing::Message() << tab << " Tabs: " << stacking());
        QQuickTest::qWaitForPolish(app.window);
        EXPECT_TRUE(processEventsUntil([&] { return cardsStacked(list); }));
        if (HasFailure()) {
            app.saveScreenshots(QStringLiteral("home-cards-overlap"));
            return;
        }
        QTest::keyClick(app.window, Qt::Key_Tab);
    }
    app.saveScreenshots(QStringLiteral("home-history-after-day-moves"));
}

} // namespace
