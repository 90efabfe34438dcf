#include "MainWindowFixture.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"

using namespace Qt::StringLiterals;

namespace {

// A week of ten hours or more is shown whole, its column as wide as its figure
// and its header above it.
TEST_F(MainWindowTest, TheProjectsWeekFigureIsNeverCut)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.window);
    AppStore& store = app.app->store();
    const QString project = store.projects().createTag(QStringLiteral("Design"));
    const std::optional<QString> task = store.lifecycle().startTask(QStringLiteral("Draw the icons"));
    ASSERT_TRUE(task);
    store.projects().assignTag(*task, project);
    clock.advance(std::chrono::hours(10) + std::chrono::minutes(17) + std::chrono::seconds(15));
    store.lifecycle().stopActive(*task);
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
        store.projects().createTag(QStringLiteral("Project %1").arg(i));
    QStringList tasks;
    for (int i = 0; i < 12; ++i)
        tasks << *store.lifecycle().startTask(QStringLiteral("Open task %1").arg(i));
    store.lifecycle().stopActive(tasks.last());
    settle();

    // A row the list has laid out at its place: one made ahead of sight may be
    // there before the list has placed it.
    const auto placed = [&](QQuickItem* at) {
        QQuickItem* content = view->property("contentItem").value<QQuickItem*>();
        QQuickItem* delegate = at;
        while (delegate && delegate->parentItem() != content)
            delegate = delegate->parentItem();
        QQuickItem* held = nullptr;
        return delegate
               && QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, held),
                                            Q_ARG(int, delegate->property("index").toInt()))
               && held == delegate;
    };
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
            return placed(at) && (item = itemIn(at, QString::fromLatin1(control))) != nullptr;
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
    // the next row may have been made ahead of sight, its parts still coming
    EXPECT_TRUE(processEventsUntil([&] {
        QQuickItem* next = shownItemIn(app.window->contentItem(), QStringLiteral("untaggedTask-") + tasks[6]);
        assign = next ? itemIn(next, QStringLiteral("assignButton")) : nullptr;
        return assign && assign->hasActiveFocus();
    })) << "an assignment";
    ASSERT_TRUE(assign);
    EXPECT_EQ(sceneRect(assign).y(), place) << "an assignment";

    // another device's change: all stays
    store.projects().createTag(QStringLiteral("From the phone"));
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
    ASSERT_TRUE(
        processEventsUntil([&] { return (confirm = find(QStringLiteral("confirmAccept"))) && confirm->isVisible(); }));
    confirm->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(app.window, Qt::Key_Return);
    settle();
    EXPECT_FALSE(store.tagsById().contains(doomed));
    EXPECT_EQ(view->property("contentY").toReal(), beforeDelete) << "a deletion";
    EXPECT_TRUE(processEventsUntil([&] {
        QQuickItem* row = shownItemIn(app.window->contentItem(), QStringLiteral("projectRow-") + next);
        trash = row ? itemIn(row, QStringLiteral("deleteProjectButton")) : nullptr;
        return trash && trash->hasActiveFocus();
    })) << "a deletion";
    ASSERT_TRUE(trash);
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
    const QJsonArray storedTags = storedArray(file(), SettingsKeys::tags);
    ASSERT_EQ(storedTags.size(), 1);
    EXPECT_EQ(storedTags[0].toObject().value(u"name").toString(), u"Design");
    EXPECT_TRUE(ops().contains(u"POST /tags"));

    // Some figures to look at: time on two projects, a task without one.
    field->setProperty("text", QStringLiteral("Website relaunch with a name long enough to be cut off at the end"));
    QMetaObject::invokeMethod(field, "submitted");
    AppStore& store = app.app->store();
    const QString report = *store.lifecycle().startTask(QStringLiteral("Write the report"));
    store.projects().assignTag(report, store.tags()[0].id);
    clock.advance(std::chrono::minutes(95));
    const QString review = *store.lifecycle().startTask(QStringLiteral("Review the pull request"));
    store.projects().assignTag(review, store.tags()[1].id);
    clock.advance(std::chrono::minutes(12));
    store.lifecycle().startTask(QStringLiteral("Plan the week"));
    store.lifecycle().stopActive(store.activeTask()->id);
    ASSERT_TRUE(
        processEventsUntil([&] { return find(QStringLiteral("untaggedTask-") + store.tasks().last().id) != nullptr; }));
    shoot("projects-page");

    // The untagged task's "Assign to..." menu lists the projects; choosing the
    // second gives the task that project.
    QQuickItem* assign =
        itemIn(find(QStringLiteral("untaggedTask-") + store.tasks().last().id), QStringLiteral("assignButton"));
    ASSERT_TRUE(assign);
    QMetaObject::invokeMethod(assign, "openMenu");
    auto* assignMenu = assign->findChild<QObject*>(QStringLiteral("assignMenu"));
    ASSERT_TRUE(assignMenu);
    ASSERT_TRUE(processEventsUntil([&] { return assignMenu->property("opened").toBool(); }));
    EXPECT_EQ(menuTexts(assignMenu), (QStringList{store.tags()[0].name, store.tags()[1].name}));
    QMetaObject::invokeMethod(assignMenu, "choose", Q_ARG(QVariant, 1));
    EXPECT_TRUE(processEventsUntil([&] { return !assignMenu->property("visible").toBool(); }))
        << "closed by the choice";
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
    pageModel->importSheet()->setShown(true);
    pageModel->importSheet()->setText(lines.first(3).join(u'\n'));
    ASSERT_TRUE(processEventsUntil(
        [&] { return find(QStringLiteral("importButton")) && find(QStringLiteral("importButton"))->isVisible(); }));
    EXPECT_EQ(find(QStringLiteral("importPreview"))->property("text").toString(), u"3 entries");
    shoot("import-sheet");
    pageModel->importSheet()->setText(lines.join(u'\n')); // longer than the editor holds: counted on a worker
    ASSERT_TRUE(processEventsUntil(
        [&] { return find(QStringLiteral("importPreview"))->property("text").toString() == u"1,000 entries"; }));
    const qsizetype queued = app.app->outbox().ops().size();
    QSignalSpy transactions(&app.app->defaults(), &UserDefaults::groupEnded);
    QMetaObject::invokeMethod(find(QStringLiteral("importButton")), "clicked");
    ASSERT_TRUE(processEventsUntil([&] { return !pageModel->importSheet()->importing(); }));
    ASSERT_EQ(transactions.size(), 1);
    EXPECT_TRUE(transactions[0][0].toBool());
    EXPECT_EQ(app.app->dictionary().count(), 1002);
    EXPECT_EQ(app.app->outbox().ops().size(), queued + 1000);
    ASSERT_TRUE(processEventsUntil([&] { return pageModel->importSheet()->showDone(); }));
    EXPECT_EQ(pageModel->importSheet()->doneTitle(), u"Imported 1000 entries");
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
namespace {

// Names and titles written right to left run so inside a box that starts where
// the row starts, on the day's cards and on the projects page; a long project
// name wraps and is read whole.
TEST_F(MainWindowTest, RightToLeftNamesStartWhereTheirRowStartsAndLongNamesShowWhole)
{
    RunningApp app(dir.path(), clock);
    app.window->resize(900, 600);
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    const QString hebrew = QStringLiteral("תכנון הרבעון הבא");
    const QString arabic = QStringLiteral("مراجعة التقرير الشهري");
    const QString longName =
        QStringLiteral("Quarterly planning for the northern region's warehouse renovation programme");
    store.projects().createTag(hebrew);
    store.projects().createTag(longName);
    app.type(arabic);
    app.type(QStringLiteral("Write the report"));

    const auto startsAtTheLeft = [](QQuickItem* text) {
        return text->property("effectiveHorizontalAlignment").toInt() == Qt::AlignLeft;
    };
    QQuickItem* card = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (QQuickItem* at : app.list()->property("contentItem").value<QQuickItem*>()->childItems())
            if (QQuickItem* title = itemIn(at, QStringLiteral("title")); title && title->property("text") == arabic)
                card = title;
        return card != nullptr;
    }));
    EXPECT_TRUE(startsAtTheLeft(card)) << "the card's title";
    app.saveScreenshots(QStringLiteral("rtl-rows-home"));
    app.app->theme().setMode(QStringLiteral("light"));

    QTest::keyClick(app.window, Qt::Key_2, Qt::ControlModifier);
    QList<QQuickItem*> names;
    ASSERT_TRUE(processEventsUntil([&] {
        names = shownNamed(app.window->contentItem(), QStringLiteral("projectName"));
        return names.size() == 2;
    }));
    QQuickTest::qWaitForPolish(app.window);
    for (QQuickItem* name : std::as_const(names)) {
        const QString text = name->property("text").toString();
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(startsAtTheLeft(name));
        EXPECT_FALSE(name->property("truncated").toBool()) << "read whole";
        if (text.contains(u"Quarterly"))
            EXPECT_GT(name->property("lineCount").toInt(), 1) << "wrapped";
        // the names of a column start together, whatever their direction
        EXPECT_EQ(sceneRect(name).left(), sceneRect(names.first()).left());
    }
    QQuickItem* untagged = nullptr;
    for (QQuickItem* title : shownNamed(app.window->contentItem(), QStringLiteral("taskTitle")))
        if (title->property("text") == arabic)
            untagged = title;
    ASSERT_TRUE(untagged);
    EXPECT_TRUE(startsAtTheLeft(untagged)) << "an untagged task's title";
    app.saveScreenshots(QStringLiteral("rtl-rows-projects"));
}

// In the menus that list projects and on the dictionary page, names written right
// to left start where their rows start, and a long one is read whole: wrapped in a
// menu, shown under the pointer where its place cuts it.
TEST_F(MainWindowTest, RightToLeftAndLongNamesInMenusAndTheDictionaryReadWhole)
{
    RunningApp app(dir.path(), clock);
    app.window->resize(900, 600);
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    DictionaryManager& dictionary = app.app->dictionary();
    const QString hebrew = QStringLiteral("תכנון הרבעון הבא");
    const QString longName =
        QStringLiteral("Quarterly planning for the northern region's warehouse renovation programme");
    const QString hebrewId = store.projects().createTag(hebrew);
    store.projects().createTag(longName);
    dictionary.addEntry(QStringLiteral("מונח"), QString());
    dictionary.addEntry(QStringLiteral("Kubernetes horizontal pod autoscaler configuration"), QString());
    dictionary.addProjectEntry(hebrewId, QStringLiteral("Roadmap"), QString());
    app.type(QStringLiteral("Write the report"));
    QQuickItem* scene = app.window->contentItem();
    const auto startsAtTheLeft = [](QQuickItem* text) {
        return text->property("effectiveHorizontalAlignment").toInt() == Qt::AlignLeft;
    };
    const auto shown = [&](const QString& name) {
        QQuickItem* item = nullptr;
        processEventsUntil([&] { return (item = itemIn(scene, name)) && item->isVisible(); });
        return item;
    };
    // The menu that a click on `control` opens: every row's name starts at the row's
    // left and is whole.
    const auto checkMenu = [&](QQuickItem* control, const char* name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(control);
        clickOn(app.window, control);
        QObject* menu = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            menu = control->findChild<QObject*>(QString::fromLatin1(name));
            return menu && menu->property("opened").toBool();
        }));
        QQuickTest::qWaitForPolish(app.window);
        QStringList cut;
        const QStringList texts = menuTexts(menu, &cut);
        EXPECT_TRUE(texts.contains(hebrew) && texts.contains(longName)) << texts.join(u", ").toStdString();
        EXPECT_EQ(cut, QStringList());
        for (QQuickItem* text : shownNamed(menu->property("contentItem").value<QQuickItem*>(), u"menuText"_s)) {
            EXPECT_TRUE(startsAtTheLeft(text)) << text->property("text").toString().toStdString();
            if (text->property("text") == longName)
                EXPECT_GT(text->property("lineCount").toInt(), 1) << "wrapped";
        }
        app.saveScreenshots(QStringLiteral("rtl-") + QLatin1String(name));
        app.app->theme().setMode(QStringLiteral("light"));
        QTest::keyClick(app.window, Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] { return !menu->property("visible").toBool(); }));
    };
    // Under the pointer, the whole of a text that `owner` shows cut.
    const auto tipOver = [&](QQuickItem* owner) -> QString {
        QTest::mouseMove(app.window, sceneRect(owner).center().toPoint());
        QObject* tip = nullptr;
        if (!processEventsUntil([&] {
                tip = owner->findChild<QObject*>(u"hoverTip"_s);
                return tip && tip->property("opened").toBool();
            }))
            return QStringLiteral("(not shown)");
        const QString text = tip->property("text").toString();
        QQuickTest::qWaitForPolish(app.window);
        return text;
    };

    checkMenu(shown(u"projectControl"_s), "projectMenu");

    QTest::keyClick(app.window, Qt::Key_2, Qt::ControlModifier);
    checkMenu(shown(u"assignButton"_s), "assignMenu");

    QTest::keyClick(app.window, Qt::Key_1, Qt::ControlModifier);
    // the card's chip cuts a long name: under the pointer it shows whole
    const QString longId = [&] {
        for (const TagModel& tag : store.tags())
            if (tag.name == longName)
                return tag.id;
        return QString();
    }();
    app.app->day().assignProject(store.activeTask()->id, longId);
    QQuickItem* chipName = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        chipName = itemIn(scene, u"projectChipName"_s);
        return chipName && chipName->isVisible() && chipName->property("text") == longName;
    }));
    QQuickTest::qWaitForPolish(app.window);
    EXPECT_TRUE(chipName->property("truncated").toBool());
    EXPECT_EQ(tipOver(shown(u"projectControl"_s)), longName);
    app.saveScreenshots(QStringLiteral("rtl-chip-tip"));
    app.app->theme().setMode(QStringLiteral("light"));
    QTest::mouseMove(app.window, QPoint(5, 5));

    QTest::keyClick(app.window, Qt::Key_4, Qt::ControlModifier);
    QList<QQuickItem*> headers;
    ASSERT_TRUE(processEventsUntil([&] {
        headers = shownNamed(scene, u"sectionName"_s);
        return headers.size() >= 3;
    }));
    QQuickTest::qWaitForPolish(app.window);
    QQuickItem* longHeader = nullptr;
    for (QQuickItem* header : std::as_const(headers)) {
        EXPECT_TRUE(startsAtTheLeft(header)) << header->property("text").toString().toStdString();
        if (header->property("text") == longName)
            longHeader = header;
    }
    QList<QQuickItem*> terms;
    QQuickItem* longTerm = nullptr;
    for (QQuickItem* field : shownNamed(scene, u"termField"_s)) {
        QQuickItem* input = shownItemsOf(field, "QQuickTextInput").value(0);
        ASSERT_TRUE(input);
        EXPECT_TRUE(startsAtTheLeft(input)) << input->property("text").toString().toStdString();
        if (input->property("text").toString().startsWith(u"Kubernetes"))
            longTerm = field;
    }
    ASSERT_TRUE(longTerm);
    EXPECT_EQ(tipOver(longTerm), QStringLiteral("Kubernetes horizontal pod autoscaler configuration"));
    app.saveScreenshots(QStringLiteral("rtl-dictionary-term-tip"));
    app.app->theme().setMode(QStringLiteral("light"));
    ASSERT_TRUE(longHeader);
    EXPECT_TRUE(longHeader->property("truncated").toBool());
    EXPECT_EQ(tipOver(longHeader), longName);
    app.saveScreenshots(QStringLiteral("rtl-dictionary-section-tip"));
}

} // namespace
