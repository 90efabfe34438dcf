// The dictionary's bulk import in the composed app: a paste far larger than
// anyone imports is counted and refused while the window goes on answering.
#include "app/Composition.h"
#include "net/TokenStore.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/DictionaryImport.h"
#include "store/DictionaryManager.h"
#include "store/SyncOutbox.h"
#include "support/BulkPastes.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/ManualClock.h"
#include "support/QuickItems.h"
#include "support/StoredRecords.h"
#include "ui/design/ThemeManager.h"
#include "ui/dictionary/DictionaryPageModel.h"
#include "ui/projects/ProjectPagesServices.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/shell/RootModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace {

using namespace std::chrono_literals;

// Counts the turns of this thread's event loop, by a timer that fires once a turn.
// How long they take is measured by bench/pages_bench (BM_LongestTurn).
class TurnCount : public QObject
{
public:
    TurnCount()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { ++turns; });
        m_timer.start();
    }
    int turns = 0;

private:
    QTimer m_timer;
};

class BulkImportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Paths::setAppDataDirForTesting(dir.path());
        {
            SqliteUserDefaults before(Paths::defaultsFile());
            before.setBool(SettingsKeys::onboardingCompleted, true);
            before.setString(SettingsKeys::authEmail, QStringLiteral("ada.lovelace@example.com"));
        }
        Composition::Inputs inputs;
        inputs.makeDesktop = [&](const UserDefaults&) {
            auto made = std::make_unique<FakeDesktop>(clock, dir.path() + QStringLiteral("/recordings"));
            made->keyring.putItem(QStringLiteral("pendro-tests"), TokenStore::tokenAccount, "session-token");
            return made;
        };
        inputs.keychainService = QStringLiteral("pendro-tests");
        app = std::make_unique<Composition>(std::move(inputs));
        ASSERT_TRUE(app->showWindow());
        window = app->window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(processEventsUntil([&] {
            return app->store().isStarted() && app->root().root() == RootModel::Root::Content && app->root().content();
        }));
        app->root().content()->selectSectionByName(QStringLiteral("dictionary"));
        ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("dictionaryPage")) != nullptr; }));
        model = find(QStringLiteral("dictionaryPage"))->property("model").value<DictionaryPageModel*>()->importSheet();
        ASSERT_TRUE(model);
        model->setShown(true);
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem* editor = find(QStringLiteral("bulkEditor"));
            return editor && editor->isVisible() && editor->hasActiveFocus();
        }));
    }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        app.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    QQuickItem* find(const QString& name) const { return itemIn(window->contentItem(), name); }
    // The terms a start would find in the file now, read through a connection of its own.
    static qsizetype termsOnDisk()
    {
        SqliteUserDefaults later(Paths::defaultsFile());
        const QByteArray stored = later.data(QStringLiteral("pendro.dictionaries")).value_or(QByteArray());
        return QJsonDocument::fromJson(stored).object().value(u"entries").toArray().size();
    }
    DictionaryImport& dictionaryImport() const { return app->projectPages().dictionaryImport(); }
    QString textOf(const QString& name) const { return find(name)->property("text").toString(); }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate), QTimeZone::utc()};
    std::unique_ptr<Composition> app;
    QQuickWindow* window = nullptr;
    BulkImportModel* model = nullptr;
};

// Fault: 50 MB pasted into the sheet held the window's thread in text layout for
// over 8.5 minutes. Now the text is counted over many turns of the event loop, the
// editor never holds it, and nothing is imported.
TEST_F(BulkImportWindowTest, A50MegabytePasteIsCountedAndRefusedWithoutStoppingTheWindow)
{
    const QString pasted = BulkPastes::fiftyMegabytes();
    QGuiApplication::clipboard()->setText(pasted);

    TurnCount watch;
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(model->large());
    ASSERT_TRUE(processEventsUntil([&] { return !model->counting(); }, 120s));
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("importNotice"))->isVisible(); }));
    QQuickTest::qWaitForPolish(window);

    EXPECT_GT(watch.turns, 1);

    EXPECT_EQ(find(QStringLiteral("bulkEditor"))->property("length").toInt(), 0) << "the editor never held it";
    EXPECT_TRUE(find(QStringLiteral("bulkHeadView"))->isVisible());
    EXPECT_TRUE(
        textOf(QStringLiteral("bulkHead")).startsWith(u"Marvet team member (hint)\nMarvet team member (hint)\n"));
    EXPECT_EQ(textOf(QStringLiteral("importNotice")),
              QStringLiteral("This text holds %1 terms; one import takes at most 5,000.")
                  .arg(QLocale(QLocale::English, QLocale::UnitedStates)
                           .toString(qlonglong(pasted.size() / BulkPastes::memberLine().size()))));
    EXPECT_FALSE(find(QStringLiteral("importButton"))->isEnabled());
    QMetaObject::invokeMethod(find(QStringLiteral("importButton")), "clicked");
    EXPECT_EQ(app->dictionary().count(), 0);

    // "Clear" gives the editor back.
    QMetaObject::invokeMethod(find(QStringLiteral("bulkClear")), "clicked");
    EXPECT_FALSE(model->large());
    EXPECT_TRUE(processEventsUntil([&] { return find(QStringLiteral("bulkEditor"))->isVisible(); }));
}

// A paste the editor can hold is the editor's own, as before, up to the longest
// text it takes.
TEST_F(BulkImportWindowTest, APasteTheEditorCanHoldIsItsOwn)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("Marvet (team member)\nindexer"));
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(model->large());
    EXPECT_TRUE(processEventsUntil([&] { return textOf(QStringLiteral("importPreview")) == u"2 entries"; }));
    EXPECT_EQ(textOf(QStringLiteral("bulkEditor")), u"Marvet (team member)\nindexer");

    const QString line = QStringLiteral("term (hint)\n");
    const QString longest = BulkPastes::editorLongest();
    QGuiApplication::clipboard()->setText(longest);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(processEventsUntil([&] {
        return textOf(QStringLiteral("importPreview"))
               == QStringLiteral("%1 entries").arg(longest.size() / line.size());
    }));
    QQuickTest::qWaitForPolish(window);
    EXPECT_FALSE(model->large());
    EXPECT_EQ(model->text(), longest);
}

// Fault: 9,000 UTF-16 units of emoji joined by zero-width joiners, under the
// editor's length limit, were laid out in the editor: 1.3-1.8 s at the paste and
// as long again at every key typed after it. The editor now takes a text by what
// laying it out costs (its characters and lines): such a paste is held by the
// model and shown by its first lines, while a few of the same emoji stay the
// editor's own.
TEST_F(BulkImportWindowTest, EmojiCostlyToLayOutArePastedAndTypedAfterWithoutStoppingTheWindow)
{
    const QString family = BulkPastes::family();
    const QString few = family.repeated(5) + QStringLiteral(" (family)\n");
    const QString many = BulkPastes::emojiLine();
    for (const QString& pasted : {few, many}) {
        SCOPED_TRACE(pasted.size());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(pasted);
        QQuickTest::qWaitForPolish(window);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(processEventsUntil([&] { return !model->counting(); }, 60s));
        for (const Qt::Key key : {Qt::Key_M, Qt::Key_A, Qt::Key_R, Qt::Key_V, Qt::Key_E, Qt::Key_T})
            QTest::keyClick(window, key);
        QQuickTest::qWaitForPolish(window);
        if (pasted == few) {
            EXPECT_FALSE(model->large());
            EXPECT_EQ(model->text(), few + QStringLiteral("marvet")) << "the keys typed after went into the editor";
            EXPECT_EQ(textOf(QStringLiteral("importPreview")), u"2 entries");
        } else {
            EXPECT_TRUE(model->large());
            EXPECT_EQ(model->text(), many);
            EXPECT_EQ(find(QStringLiteral("bulkEditor"))->property("length").toInt(), 0) << "the editor never held it";
            EXPECT_TRUE(find(QStringLiteral("bulkClear"))->hasActiveFocus()) << "the focus went to Clear";
            EXPECT_EQ(textOf(QStringLiteral("importPreview")), u"1 entry");
            EXPECT_TRUE(textOf(QStringLiteral("bulkHead")).startsWith(family));
        }
    }
}

// Fault: the import of the largest text one import takes, 5,000 terms and hints of
// 500 characters, held the window's thread in one turn of 0.4-1.0 s. The records,
// their uploads and the stored value are now made on a worker, never on the
// window's thread: the click's own turn writes nothing, and every term is stored
// and queued.
TEST_F(BulkImportWindowTest, TheLargestAcceptedImportIsWrittenWithoutStoppingTheWindow)
{
    model->setText(BulkPastes::largestAccepted());
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("importButton"))->isEnabled(); }, 60s));
    QQuickTest::qWaitForPolish(window);
    const int queuedBefore = app->outbox().pendingCount();

    QMetaObject::invokeMethod(find(QStringLiteral("importButton")), "clicked");
    EXPECT_EQ(app->dictionary().count(), 0) << "the records are made on a worker, not in the click's turn";
    ASSERT_TRUE(processEventsUntil([&] { return model->showDone(); }, 60s));
    QQuickTest::qWaitForPolish(window);

    EXPECT_EQ(model->doneTitle(), u"Imported 5000 entries");
    ASSERT_TRUE(app->dictionary().lastImportMadeOn());
    EXPECT_NE(app->dictionary().lastImportMadeOn(), window->thread())
        << "the import was prepared on the window's thread";
    ASSERT_EQ(app->dictionary().count(), 5000);
    EXPECT_EQ(app->dictionary().entries().last().term, QStringLiteral("4999") + QString(496, u't'));
    EXPECT_EQ(app->dictionary().entries().last().hint, QString(500, u'h'));
    EXPECT_EQ(app->outbox().pendingCount() - queuedBefore, 5000);
    EXPECT_FALSE(app->dictionary().saveOwed());
}

// Fault: after "Clear" the editor could not be typed into until its first line was
// clicked. "Clear" now gives it the focus, and a click anywhere in its box does too.
TEST_F(BulkImportWindowTest, ClearAndAClickAnywhereInTheBoxLetTheEditorBeTypedInto)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("Marvet (team member)\n").repeated(1000));
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(model->large());
    QQuickItem* clear = find(QStringLiteral("bulkClear"));
    ASSERT_TRUE(processEventsUntil([&] { return clear->isVisible() && !QQuickTest::qIsPolishScheduled(window); }));
    QTest::mouseClick(window, Qt::LeftButton, {},
                      clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
    ASSERT_FALSE(model->large());
    QQuickItem* editor = find(QStringLiteral("bulkEditor"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->isVisible(); }));
    QTest::keyClick(window, Qt::Key_X);
    EXPECT_EQ(model->text(), u"x") << "typed after Clear";

    // the focus elsewhere (the picker), then a click in the box's lower part, far
    // below the editor's one line, and in its margin
    QQuickItem* box =
        editor->parentItem()->parentItem()->parentItem(); // the editor, its flickable's content, the flickable, the box
    ASSERT_TRUE(box);
    for (const QPointF at :
         {QPointF(box->width() / 2, box->height() - 20), QPointF(box->width() - 3, box->height() - 3)}) {
        find(QStringLiteral("importTarget"))->forceActiveFocus();
        ASSERT_FALSE(editor->hasActiveFocus());
        QTest::mouseClick(window, Qt::LeftButton, {}, box->mapToScene(at).toPoint());
        EXPECT_TRUE(processEventsUntil([&] { return editor->hasActiveFocus(); }));
    }
    QTest::keyClick(window, Qt::Key_Y);
    EXPECT_TRUE(model->text().contains(u'y'));
}

// The keys alone: typed terms, Tab to the sheet's buttons and Shift+Tab back (not
// a tab typed into the terms), Return on Import imports them.
TEST_F(BulkImportWindowTest, TabMovesThroughTheSheetAndReturnImports)
{
    for (const char c : std::string_view("Marvet"))
        QTest::keyClick(window, c);
    const struct
    {
        Qt::Key key;
        const char* focused;
    } steps[] = {
        {Qt::Key_Backtab, "importTarget"}, {Qt::Key_Tab, "bulkEditor"},       {Qt::Key_Tab, "importCancel"},
        {Qt::Key_Tab, "importButton"},     {Qt::Key_Backtab, "importCancel"}, {Qt::Key_Backtab, "bulkEditor"},
        {Qt::Key_Tab, "importCancel"},     {Qt::Key_Tab, "importButton"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(window, step.key, step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(find(QString::fromLatin1(step.focused))->hasActiveFocus()) << step.focused;
    }
    EXPECT_EQ(model->text(), u"Marvet") << "no tab typed";
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(processEventsUntil([&] { return !model->shown(); }));
}

// Fault: the import was the page's work. Import clicked and the page left at once
// (Ctrl+1), or the app quit at once, dropped it without a word: no terms, no
// uploads, an empty sheet. Now the sheet shows the import until it is on disk; the
// sheet and the page may go meanwhile, the import goes on, and the page tells it
// when it is next shown; a quit writes it before it ends.
TEST_F(BulkImportWindowTest, TheImportOutlivesItsPageAndIsToldOnlyOnceOnDisk)
{
    enum class After { Stay, LeavePage, Quit };
    for (const After after : {After::Stay, After::LeavePage, After::Quit}) {
        SCOPED_TRACE(int(after));
        app->dictionary().clearAll();
        app->outbox().clear();
        model->setShown(true);
        model->setText(BulkPastes::largestAccepted());
        ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("importButton"))->isEnabled(); }, 60s));
        qsizetype onDiskWhenClosed = -1;
        QObject::connect(model, &BulkImportModel::shownChanged, model, [&] { onDiskWhenClosed = termsOnDisk(); });

        QMetaObject::invokeMethod(find(QStringLiteral("importButton")), "clicked");
        EXPECT_TRUE(model->shown()) << "the sheet stays while the import runs";
        EXPECT_TRUE(model->importing());
        EXPECT_FALSE(find(QStringLiteral("importButton"))->isEnabled()) << "not twice";
        if (after == After::Quit) {
            app->aboutToQuit();
            EXPECT_FALSE(dictionaryImport().running());
            EXPECT_EQ(termsOnDisk(), 5000);
            break; // the quit's work is done: nothing more runs in this app
        }
        if (after == After::LeavePage) {
            QTest::keyClick(window, Qt::Key_Escape); // the sheet goes; the import does not
            EXPECT_TRUE(dictionaryImport().running());
            QPointer<QQuickItem> page = find(QStringLiteral("dictionaryPage"));
            app->root().content()->selectSectionByName(QStringLiteral("home"));
            ASSERT_TRUE(processEventsUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return page.isNull();
            })) << "the page was not let go";
            ASSERT_TRUE(processEventsUntil([&] { return !dictionaryImport().running(); }, 60s));
            EXPECT_EQ(termsOnDisk(), 5000);
            app->root().content()->selectSectionByName(QStringLiteral("dictionary"));
            ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("dictionaryPage")) != nullptr; }));
            model =
                find(QStringLiteral("dictionaryPage"))->property("model").value<DictionaryPageModel*>()->importSheet();
        } else {
            ASSERT_TRUE(processEventsUntil([&] { return !model->shown(); }, 60s));
            EXPECT_EQ(onDiskWhenClosed, 5000) << "the sheet closed before the import was on disk";
            EXPECT_TRUE(model->text().isEmpty());
        }
        ASSERT_TRUE(processEventsUntil([&] { return model->showDone(); }));
        EXPECT_EQ(model->doneTitle(), u"Imported 5000 entries");
        EXPECT_EQ(app->outbox().pendingCount(), 5000);
        model->dismissDone();
    }
}

} // namespace

namespace {

// Four terms imported: the notice says so in its title, with its button right under
// it (no empty line where a message would be).
TEST_F(BulkImportWindowTest, TheImportNoticeIsItsTitleAndItsButton)
{
    model->setText(QStringLiteral("Marvet\nKubernetes\nGrafana\nPostgres"));
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("importButton"))->isEnabled(); }));
    QQuickItem* import = find(QStringLiteral("importButton"));
    QQuickTest::qWaitForPolish(window);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      import->mapToScene(QPointF(import->width() / 2, import->height() / 2)).toPoint());
    ASSERT_TRUE(processEventsUntil([&] { return model->showDone(); }));
    QObject* notice = window->findChild<QObject*>(QStringLiteral("importDoneDialog"));
    ASSERT_TRUE(notice);
    ASSERT_TRUE(processEventsUntil([&] { return notice->property("opened").toBool(); }));
    QQuickTest::qWaitForPolish(window);
    QQuickItem* title = nullptr;
    QQuickItem* button = nullptr;
    for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
        if (item->objectName() == u"confirmTitle" && item->property("text").toString() == u"Imported 4 entries")
            title = item;
        if (item->objectName() == u"confirmAccept" && item->isVisible())
            button = item;
    }
    ASSERT_TRUE(title && button);
    const qreal between = button->mapToScene(QPointF()).y() - title->mapToScene(QPointF(0, title->height())).y();
    EXPECT_LE(between, 32) << "only the dialog's spacing between its title and its button";
    for (const char* mode : {"light", "dark"}) {
        app->theme().setMode(QString::fromLatin1(mode));
        QQuickTest::qWaitForPolish(window);
        window->grabWindow().save(
            QStringLiteral(PENDRO_SCREENSHOT_DIR "/dictionary-import-done-%1.png").arg(QLatin1String(mode)));
    }
}

} // namespace

namespace {

// Fault: a start typed while a large import was written cleared its field at once
// and was lost by a kill soon after: what the field said was done was not on disk.
// Starts typed at every stage of the import (made ready, written, committed) are
// each on disk when their field clears, read through a connection of the file's own.
TEST_F(BulkImportWindowTest, AStartTypedDuringAnImportIsOnDiskWhenItsFieldClears)
{
    model->setText(BulkPastes::largestAccepted());
    ASSERT_TRUE(processEventsUntil([&] { return find(QStringLiteral("importButton"))->isEnabled(); }, 60s));
    QMetaObject::invokeMethod(find(QStringLiteral("importButton")), "clicked");
    QTest::keyClick(window, Qt::Key_Escape);
    app->root().content()->selectSectionByName(QStringLiteral("home"));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (field = find(QStringLiteral("taskInput"))) != nullptr; }));
    QStringList stages;
    int typed = 0;
    const auto typeAStart = [&] {
        const QString title = QStringLiteral("Typed %1").arg(++typed);
        stages << (dictionaryImport().running()
                       ? (app->dictionary().importWriting() ? QStringLiteral("writing") : QStringLiteral("preparing"))
                       : QStringLiteral("done"));
        field->setProperty("text", title);
        QMetaObject::invokeMethod(field, "accepted");
        ASSERT_TRUE(field->property("text").toString().isEmpty()) << "not acknowledged: " << title.toStdString();
        SqliteUserDefaults later(Paths::defaultsFile());
        const QList<TaskModel> stored = storedRecords<TaskModel>(later, SettingsKeys::tasks);
        EXPECT_TRUE(std::any_of(stored.cbegin(), stored.cend(), [&](const TaskModel& t) { return t.title == title; }))
            << title.toStdString() << " was acknowledged before it was on disk (" << stages.last().toStdString() << ")";
    };
    while (dictionaryImport().running()) {
        typeAStart();
        QCoreApplication::processEvents();
    }
    typeAStart();
    EXPECT_TRUE(stages.contains(QStringLiteral("writing"))) << stages.join(u' ').toStdString();
    EXPECT_EQ(termsOnDisk(), 5000);
}

} // namespace
