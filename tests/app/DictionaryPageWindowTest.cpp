#include "MainWindowFixture.h"
#include "store/StoreProjects.h"
#include "support/BulkPastes.h"

#include <QQmlIncubationController>

using namespace Qt::StringLiterals;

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

// A long paste with control characters keeps the same text in every field that
// takes a typed line: what the field holds of it (its first 500 units), cleaned.
// The dictionary's add row and the edit of a row keep what a task's title keeps,
// and the row then shows what was kept.
TEST_F(MainWindowTest, ALongPasteWithControlsKeepsTheSameTextInEveryDictionaryField)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    DictionaryManager& dictionary = app.app->dictionary();
    const QString edited = dictionary.addEntry(QStringLiteral("Seed"), QStringLiteral("Seed hint"));
    // 5,200 units, a bell in every 13
    QGuiApplication::clipboard()->setText(QStringLiteral("Marvet\u0007 team ").repeated(400));
    const auto cleanup = qScopeGuard([] { QGuiApplication::clipboard()->clear(); });
    const QString kept = QStringLiteral("Marvet team ").repeated(38) + QStringLiteral("Marvet");
    ASSERT_EQ(kept.size(), 462);
    const auto paste = [&](QQuickItem* field) {
        ASSERT_TRUE(field);
        clickOn(app.window, field);
        QTest::keyClick(app.window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(app.window, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(app.window, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    // "term | hint" of an entry, as a start would read them from the file.
    const auto stored = [&](const QString& id) {
        SqliteUserDefaults reader(file());
        const QJsonArray entries = QJsonDocument::fromJson(reader.data(u"pendro.dictionaries"_s).value_or(QByteArray()))
                                       .object()
                                       .value(u"entries")
                                       .toArray();
        for (const QJsonValue& e : entries)
            if (e[u"id"].toString() == id)
                return e[u"term"].toString() + u" | "_s + e[u"hint"].toString();
        return u"(not stored)"_s;
    };

    // the title, for comparison
    QTest::keyClick(app.window, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return app.input()->property("activeFocus").toBool(); }));
    QTest::keyClick(app.window, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(app.window, Qt::Key_Return);
    EXPECT_EQ(storedArray(file(), SettingsKeys::tasks).last()[u"title"].toString(), kept);

    QQuickItem* page = showPage(app, u"dictionary"_s);
    ASSERT_TRUE(page);
    // A row's field, once the row has made it.
    const auto rowField = [&](const QString& id, const QString& name) {
        QQuickItem* field = nullptr;
        processEventsUntil([&] {
            field = itemIn(itemIn(page, u"entry-"_s + id), name);
            return field && !QQuickTest::qIsPolishScheduled(app.window);
        });
        return field;
    };
    const auto shown = [&](const QString& id, const QString& name) {
        QQuickItem* field = rowField(id, name);
        return field ? field->property("text").toString() : u"(not shown)"_s;
    };

    // a row's term, then its hint
    paste(rowField(edited, u"termField"_s));
    EXPECT_EQ(stored(edited), kept + u" | Seed hint"_s);
    EXPECT_EQ(shown(edited, u"termField"_s), kept);
    paste(rowField(edited, u"hintField"_s));
    EXPECT_EQ(stored(edited), kept + u" | "_s + kept);
    EXPECT_EQ(shown(edited, u"hintField"_s), kept);

    // the add row's term, then its hint with a term typed before it
    paste(itemIn(page, u"addTerm"_s));
    ASSERT_EQ(dictionary.count(), 2);
    const QString added = dictionary.entries().last().id;
    EXPECT_EQ(stored(added), kept + u" | "_s);
    EXPECT_EQ(shown(added, u"termField"_s), kept);
    clickOn(app.window, itemIn(page, u"addTerm"_s));
    typeKeys(app.window, "Hinted");
    paste(itemIn(page, u"addHint"_s));
    ASSERT_EQ(dictionary.count(), 3);
    const QString hinted = dictionary.entries().last().id;
    EXPECT_EQ(stored(hinted), u"Hinted | "_s + kept);
    EXPECT_EQ(shown(hinted, u"hintField"_s), kept);
}

// Terms of joined emoji, imported: every row on screen, at the top and once the
// wheel has taken the page to its end, shows its term and its hint whole, in a row
// as high as any other.
TEST_F(MainWindowTest, EmojiTermsShowWholeInRowsOfOneHeight)
{
    RunningApp app(dir.path(), clock);
    ASSERT_TRUE(app.activate());
    DictionaryManager& dictionary = app.app->dictionary();
    ASSERT_EQ(dictionary.importBulk(BulkPastes::emojiTerms(60), std::nullopt), 60);
    QHash<QString, QString> shownAs; // "term | hint" by entry id
    for (const DictionaryManager::DictEntry& e : dictionary.entries())
        shownAs.insert(e.id, e.term + u" | "_s + e.hint);
    QQuickItem* page = showPage(app, u"dictionary"_s);
    ASSERT_TRUE(page);
    QQuickItem* view = itemIn(page, u"pageList"_s);
    ASSERT_TRUE(view);
    const auto settled = [&] {
        return processEventsUntil([&] {
            return app.app->engine().incubationController()->incubatingObjectCount() == 0
                   && !QQuickTest::qIsPolishScheduled(app.window);
        });
    };
    // The rows in sight: each shows its entry, and all are of one height.
    const auto checkRowsInSight = [&] {
        ASSERT_TRUE(settled());
        const QRectF sight = sceneRect(view);
        QSet<qreal> heights;
        int rows = 0;
        for (QQuickItem* row : shownItemsOf(view, "QQuickItem")) {
            const QString id = row->objectName().startsWith(u"entry-") ? row->objectName().mid(6) : QString();
            if (id.isEmpty() || !sight.intersects(sceneRect(row)))
                continue;
            ++rows;
            QQuickItem* term = itemIn(row, u"termField"_s);
            QQuickItem* hint = itemIn(row, u"hintField"_s);
            ASSERT_TRUE(term && hint) << "the fields of a row in sight are made";
            EXPECT_EQ(term->property("text").toString() + u" | "_s + hint->property("text").toString(),
                      shownAs.value(id));
            const QRectF line = sceneRect(row);
            for (QQuickItem* input : shownItemsOf(row, "QQuickTextInput")) {
                EXPECT_LE(input->height(), line.height()) << "a text no higher than its row";
                EXPECT_GE(input->implicitWidth(), 1) << "the text is laid out";
            }
            heights.insert(row->height());
        }
        EXPECT_GT(rows, 5);
        EXPECT_EQ(heights.size(), 1) << "rows of one height";
    };

    checkRowsInSight();
    app.saveScreenshots(u"dictionary-emoji"_s);
    ASSERT_TRUE(wheelToTheEnd(app.window, view, view));
    checkRowsInSight();
    app.saveScreenshots(u"dictionary-emoji-end"_s);
}

} // namespace
