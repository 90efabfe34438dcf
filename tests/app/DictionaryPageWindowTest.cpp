#include "MainWindowFixture.h"
#include "store/StoreProjects.h"

namespace {

// A change on the dictionary page, typed there or made elsewhere, leaves the page
// where the user had scrolled it, and the field typed in keeps the focus, cleared
// for the next term.
TEST_F(MainWindowTest, TheDictionaryPageKeepsItsPlaceAndFocusAcrossAChange)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    AppStore& store = app.app->store();
    for (int i = 0; i < 30; ++i)
        store.projects().createTag(QStringLiteral("Project %1").arg(i));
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
        projects << store.projects().createTag(QStringLiteral("Project %1").arg(i));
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
            for (const QString row :
                 {QStringLiteral("sectionLabel-"), QStringLiteral("entry-"), QStringLiteral("addRow-")})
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

} // namespace
