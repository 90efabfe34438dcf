/*
 * Checks the keyboard shortcuts from the bottom up. Tables of cases first pin the plain functions
 * that turn modifiers and characters into an action and that pick a task out of a list. A fixture
 * then hands such actions to a ContentViewModel over a real store and looks at the active task and
 * the selected page. The last tests send key events through ShortcutFilter, to bare windows and to
 * QML ones, to see which presses it takes and which it leaves. Tests that depend on task times
 * move a manual clock between steps, since the picks compare timestamps.
 */
#include "RecordingShellServices.h"
#include "platform/NotificationCenter.h"
#include "platform/SqliteUserDefaults.h"
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
#include "store/TaskPicks.h"
#include "store/TimeTick.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "ui/design/ModalMark.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/shell/ShortcutFilter.h"
#include "ui/shell/ShortcutRules.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Kind = ShortcutAction::Kind;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Meta = Qt::MetaModifier;

TEST(ShortcutTable, ExactModifierSetsAndCharacters)
{
    // An action of {} is the default one and stands for "no shortcut". The set of modifiers has to
    // match as a whole: Ctrl+Shift+S is a shortcut, but Ctrl+Shift+Alt+S is not, although it
    // contains the same keys. Such presses belong to whatever has the focus.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        const char* characters;
        ShortcutAction action;
    } cases[] = {
        {Ctrl | Shift, "s", {Kind::StopOrResume}},
        {Ctrl | Shift, "S", {Kind::StopOrResume}}, // lower-cased with Shift
        {Ctrl | Shift, "d", {Kind::CompleteActive}},
        {Ctrl | Shift, "n", {Kind::NextOpenTask}},
        {Ctrl | Shift, "k", {}},
        {Ctrl, "k", {Kind::FocusInput}},
        {Ctrl, "K", {}}, // Ctrl alone compares as it is
        {Ctrl, "1", {Kind::SelectSection, 1}},
        {Ctrl, "3", {Kind::SelectSection, 3}},
        {Ctrl, "5", {Kind::SelectSection, 5}},
        {Ctrl | Qt::KeypadModifier, "2", {Kind::SelectSection, 2}}, // the keypad flag does not count
        // must pass through
        {Ctrl, "6", {}},
        {Ctrl, "0", {}},
        {Ctrl, "s", {}},
        {Ctrl, "d", {}},
        {Ctrl | Shift | Alt, "s", {}},
        {Ctrl | Alt, "1", {}},
        {Ctrl | Meta, "k", {}},
        {Meta, "k", {}},
        {Shift, "s", {}},
        {Qt::NoModifier, "k", {}},
        {Ctrl, "", {}},
        {Ctrl, "+1", {Kind::SelectSection, 1}}, // a signed number still reads as a number
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the characters
    // and the modifier bits in the message tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(shortcutFor(c.modifiers, QString::fromUtf8(c.characters)), c.action)
            << c.characters << " with " << int(c.modifiers);
}

TEST(ShortcutTable, CharactersOfAKeyIgnoreItsModifiers)
{
    // The character comes from the key code here, as the typed text is of no use for a lookup:
    // with Ctrl held it is a control character, and on some presses it is empty.
    EXPECT_EQ(charactersOf(Qt::Key_S, QStringLiteral("\x13")), u"s"); // Ctrl+S types a control character
    EXPECT_EQ(charactersOf(Qt::Key_K, QStringLiteral("K")), u"k");
    EXPECT_EQ(charactersOf(Qt::Key_3, QString()), u"3");
    EXPECT_EQ(charactersOf(Qt::Key_Exclam, QStringLiteral("!")), u"!");
    // Return types a carriage return, which is no character a shortcut could name, so the result
    // is an empty string; the table above has a row showing that Ctrl with an empty string matches
    // nothing.
    EXPECT_EQ(charactersOf(Qt::Key_Return, QStringLiteral("\r")), QString());
}

// Builds a task whose title is its id and whose creation time is the same for each one, so a pick
// can only depend on the update time, the status, the running flag and the place in the list. The
// update time is passed on as raw text, which lets a case use any notation or plain nonsense.
TaskModel task(const QString& id, const QString& updatedAt, bool active = false, const QString& status = u"open"_s)
{
    TaskModel t;
    t.id = id;
    t.title = id;
    t.status = status;
    t.isActive = active;
    t.createdAt = u"2024-05-01T08:00:00.000Z"_s;
    t.updatedAt = updatedAt;
    return t;
}

// Reduces a pick to its id but keeps "nothing picked" apart from it, so one comparison serves rows
// that expect a task and rows that expect none.
std::optional<QString> idOf(const std::optional<TaskModel>& t)
{
    return t ? std::optional(t->id) : std::nullopt;
}

TEST(TaskPicks, LastPausedComparesInstantsWhateverTheNotation)
{
    // The zone is passed in, so the outcome does not depend on the time zone of the machine that
    // runs the test.
    const QTimeZone utc = QTimeZone::utc();
    // Each row would come out differently if the update times were compared as text or if ties
    // were broken another way, or else covers a list with nothing to pick. In the last row
    // 09:00:00Z, 09:00:00.000Z and 11:00:00+02:00 are one and the same instant, so position
    // decides and "a" wins.
    const struct
    {
        const char* name;
        QList<TaskModel> tasks;
        std::optional<QString> picked;
    } cases[] = {
        {"none open", {task(u"a"_s, u"2024-05-02T09:00:00Z"_s, false, u"done"_s)}, std::nullopt},
        {"the running one is not paused", {task(u"a"_s, u"2024-05-02T09:00:00Z"_s, true)}, std::nullopt},
        // as text "…:02Z" sorts after "…:02.500Z"
        {"fractional seconds",
         {task(u"a"_s, u"2024-05-02T09:00:02Z"_s), task(u"b"_s, u"2024-05-02T09:00:02.500Z"_s)},
         u"b"_s},
        // 10:30+02:00 is 08:30Z, before 09:00Z, though greater as text
        {"offsets",
         {task(u"a"_s, u"2024-05-02T09:00:00.000Z"_s), task(u"b"_s, u"2024-05-02T10:30:00.000+02:00"_s)},
         u"a"_s},
        {"unparseable is the oldest",
         {task(u"a"_s, u"zzz"_s), task(u"b"_s, u"2024-05-02T09:00:00Z"_s), task(u"c"_s, u""_s)},
         u"b"_s},
        {"all unparseable: the first", {task(u"a"_s, u"x"_s), task(u"b"_s, u"y"_s)}, u"a"_s},
        {"equal instants: the first in store order",
         {task(u"a"_s, u"2024-05-02T09:00:00Z"_s), task(u"b"_s, u"2024-05-02T09:00:00.000Z"_s),
          task(u"c"_s, u"2024-05-02T11:00:00+02:00"_s)},
         u"a"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idOf(lastPausedOpenTask(c.tasks, utc)), c.picked) << c.name;
}

TEST(TaskPicks, NextOpenTaskCyclesTheShownList)
{
    const QTimeZone utc = QTimeZone::utc();
    const QString t = u"2024-05-02T09:00:00Z"_s;
    // Two paused tasks that are in the store but not in the shown list. They are a single
    // millisecond apart, 09:00:00 against 08:59:59.999, so "old" is the one paused last. Both are
    // a month older than the shown tasks.
    const QList<TaskModel> elsewhere{task(u"old"_s, u"2024-04-01T09:00:00Z"_s),
                                     task(u"older"_s, u"2024-04-01T08:59:59.999+00:00"_s)};
    // The last two rows mark the border of the fallback. With the running task as the only open
    // one shown, nothing is picked, even though the store has paused tasks. Only when the shown
    // list has no open task at all does the pick go to the store, and then it is "old".
    const struct
    {
        const char* name;
        QList<TaskModel> shown;
        std::optional<QString> picked;
    } cases[] = {
        {"after the running one", {task(u"a"_s, t, true), task(u"b"_s, t), task(u"c"_s, t)}, u"b"_s},
        {"wraps round", {task(u"a"_s, t), task(u"b"_s, t), task(u"c"_s, t, true)}, u"a"_s},
        {"done tasks are skipped", {task(u"a"_s, t, true), task(u"b"_s, t, false, u"done"_s), task(u"c"_s, t)}, u"c"_s},
        {"none running: the first open", {task(u"a"_s, t, false, u"done"_s), task(u"b"_s, t)}, u"b"_s},
        {"only the running one: nothing", {task(u"a"_s, t, true)}, std::nullopt},
        {"no open task shown: last paused of the store", {task(u"a"_s, t, false, u"done"_s)}, u"old"_s},
    };
    for (const auto& c : cases) {
        // The full list holds the shown tasks and the two others, as the store would; a pick from
        // the others in any row but the last means that the fallback came too early.
        QList<TaskModel> all = c.shown + elsewhere;
        EXPECT_EQ(idOf(nextOpenTask(c.shown, all, utc)), c.picked) << c.name;
    }
}

// A store over a real defaults file, and the main content over it.
class ContentShortcuts : public ::testing::Test
{
protected:
    // Built from the bottom up, because each object is given a raw pointer to the ones it works
    // on: the defaults file, then the store, then the view model. The fields are declared in the
    // same order, so they are destroyed the other way round and no pointer outlives its target.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(u"defaults.sqlite"_s));
        store = std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        ContentViewModel::Dependencies deps;
        deps.store = store.get();
        deps.clock = &clock;
        deps.notifications = &notifications;
        content = std::make_unique<ContentViewModel>(deps, services);
    }

    // Joins the two halves of a shortcut without a window or a key event: the table finds the
    // action and the view model carries it out. The result is whether the press was taken.
    bool press(Qt::KeyboardModifiers modifiers, const QString& characters)
    {
        return content->handleShortcut(shortcutFor(modifiers, characters));
    }
    // Puts a second between two steps. Without it the tasks would share one update time, and
    // "paused last" or "updated last" would be decided by list order instead.
    void later() { clock.advance(std::chrono::seconds(1)); }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromString(u"2024-05-02T12:00:00Z"_s, Qt::ISODate), QTimeZone::utc()};
    // Reads the clock while it is constructed, so it has to be declared after it.
    TimeTick tick{clock.now()};
    NotificationCenter notifications;
    RecordingShellServices services;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<ContentViewModel> content;
};

TEST_F(ContentShortcuts, StopThenResumeTheTaskJustStopped)
{
    const QString first = *store->lifecycle().startTask(u"First"_s);
    later();
    // Starting the second task pauses the first one, which stays open. There are then two tasks
    // that could be resumed, and only their times tell them apart.
    const QString second = *store->lifecycle().startTask(u"Second"_s);
    later();
    EXPECT_TRUE(press(Ctrl | Shift, u"s"_s));
    EXPECT_FALSE(store->activeTask());
    later();
    // The same keys now find nothing running and resume the task that was paused last. That is
    // Second, stopped two seconds after First was paused.
    EXPECT_TRUE(press(Ctrl | Shift, u"s"_s));
    ASSERT_TRUE(store->activeTask());
    EXPECT_EQ(store->activeTask()->id, second);
    later();
    EXPECT_TRUE(press(Ctrl | Shift, u"d"_s));
    EXPECT_FALSE(store->activeTask());
    EXPECT_EQ(store->tasksById().value(second).status, u"done");
    // Completing touches the running task alone; the one paused earlier is still open.
    EXPECT_EQ(store->tasksById().value(first).status, u"open");
}

// Tells a shortcut that finds nothing to act on from a combination that is no shortcut. The store
// is empty, so the first three presses change nothing, yet they count as taken and do not fall
// through to the focused item. Ctrl+S has no action and is handed back.
TEST_F(ContentShortcuts, NothingToDoStillTakesThePress)
{
    EXPECT_TRUE(press(Ctrl | Shift, u"s"_s));
    EXPECT_TRUE(press(Ctrl | Shift, u"d"_s));
    EXPECT_TRUE(press(Ctrl | Shift, u"n"_s));
    EXPECT_FALSE(store->activeTask());
    EXPECT_FALSE(press(Ctrl, u"s"_s));
}

TEST_F(ContentShortcuts, NextCyclesTodaysOpenTasks)
{
    const QString a = *store->lifecycle().startTask(u"A"_s);
    later();
    const QString b = *store->lifecycle().startTask(u"B"_s);
    later();
    QStringList ran;
    // Traced with B running: the shown list is B, A, so the first press starts A. The list is then
    // A, B and the second press starts B, and the third is back at A. Each press reorders the
    // list, and the pause between them keeps that order definite.
    for (int i = 0; i < 3; ++i) {
        press(Ctrl | Shift, u"n"_s);
        later();
        ran.append(store->activeTask()->id);
    }
    // the shown list puts the running task first, then the latest updated
    EXPECT_EQ(ran.size(), 3);
    EXPECT_NE(ran[0], ran[1]);
    EXPECT_EQ(ran[0], ran[2]);
    // Compared as sets, so the repeated id of the third press counts once and what remains is that
    // both tasks had their turn.
    EXPECT_TRUE(QSet<QString>({a, b}) == QSet<QString>(ran.begin(), ran.end()));
}

TEST_F(ContentShortcuts, PagesByNumberAndCtrlKFocusesTheInputOnHome)
{
    QSignalSpy focus(&notifications, &NotificationCenter::posted);
    EXPECT_TRUE(press(Ctrl, u"3"_s));
    EXPECT_EQ(content->selectedSection(), SidebarSection::Reports);
    // A page chosen by number changes with an animation, while Ctrl+K jumps to Home without one,
    // as the checks below show.
    EXPECT_TRUE(content->selectionAnimated());
    EXPECT_TRUE(press(Ctrl, u"k"_s));
    EXPECT_EQ(content->selectedSection(), SidebarSection::Home);
    EXPECT_FALSE(content->selectionAnimated());
    EXPECT_EQ(focus.count(), 0); // posted a turn later, once the home page exists
    // Runs the event loop until the notification comes. It has to be an ASSERT, because the next
    // line reads the first recorded signal.
    ASSERT_TRUE(focus.wait(20'000));
    EXPECT_EQ(focus.first().first().toString(), u"pendroFocusInput");
}

// Key presses as they reach windows of the application.
TEST(ShortcutFilter, TakesThePressesOfOrdinaryWindowsOnly)
{
    QList<ShortcutAction> taken;
    // Constructing the filter is all it takes to hook it into the application. The callback gets
    // each action found and returns true to say that it was carried out.
    ShortcutFilter filter([&](const ShortcutAction& a) {
        taken.append(a);
        return true;
    });
    QWindow main;
    QWindow dialog;
    dialog.setFlags(Qt::Dialog);
    QWindow panel;
    panel.setFlags(Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    QObject item; // the focused item gets the window's press next: not counted twice

    // Delivers a press the way a keyboard would produce it, with the control character that Ctrl
    // and a letter type. sendEvent works at once and not through the queue, so the list of taken
    // actions is up to date when it returns.
    const auto send = [](QObject* to, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return QCoreApplication::sendEvent(to, &event) && event.isAccepted();
    };
    send(&main, Qt::Key_S, Ctrl | Shift, u"\x13"_s);
    send(&main, Qt::Key_2, Ctrl, u"2"_s);
    send(&main, Qt::Key_S, Ctrl | Shift | Alt, u"\x13"_s);
    send(&main, Qt::Key_A, Qt::NoModifier, u"a"_s);
    send(&dialog, Qt::Key_K, Ctrl, u"\x0b"_s);
    send(&panel, Qt::Key_1, Ctrl, u"1"_s);
    send(&item, Qt::Key_K, Ctrl, u"\x0b"_s);
    // Seven presses, two taken. The third has Alt as well, the fourth has no modifier, the next
    // two go to a dialog and to a panel that takes no focus, and the last goes to an object that
    // is not a window.
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0], ShortcutAction{Kind::StopOrResume});
    EXPECT_EQ(taken[1], (ShortcutAction{Kind::SelectSection, 2}));
}

TEST(ShortcutFilter, ContentInstallsItWhileOnScreen)
{
    NotificationCenter notifications;
    RecordingShellServices services;
    // Only the notification center is given. Choosing a page works without a store or a clock, so
    // this test needs neither.
    ContentViewModel content({nullptr, nullptr, nullptr, &notifications}, services);
    QWindow main;
    // Ctrl+2 leads to Projects and the model starts on Home, so the selected page shows whether
    // the press was taken.
    const auto pressCtrl2 = [&] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_2, Ctrl, u"2"_s);
        QCoreApplication::sendEvent(&main, &event);
    };
    pressCtrl2();
    EXPECT_EQ(content.selectedSection(), SidebarSection::Home);
    content.appear();
    content.appear(); // never a second hook
    pressCtrl2();
    EXPECT_EQ(content.selectedSection(), SidebarSection::Projects);
    // One call undoes both calls of appear() above; if they had to be balanced, the press below
    // would still be taken.
    content.disappear();
    // Back to Home first, as a press that was still taken would otherwise leave the page at
    // Projects and go unnoticed.
    content.select(SidebarSection::Home);
    pressCtrl2();
    EXPECT_EQ(content.selectedSection(), SidebarSection::Home);
}

// Through the platform's key path, into a window whose text field has the focus:
// the shortcut is taken before the field sees it; other keys still type.
TEST(ShortcutFilter, TakesTheShortcutBeforeAFocusedTextField)
{
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { visible: true; width: 200; height: 50\n"
                    "  TextInput { objectName: 'field'; focus: true; anchors.fill: parent } }");
    // A mistake in the QML text shows up here, as an engine without root objects.
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QObject* field = window->findChild<QObject*>(QStringLiteral("field"));
    ASSERT_TRUE(field);

    QList<ShortcutAction> taken;
    ShortcutFilter filter([&](const ShortcutAction& a) {
        taken.append(a);
        return true;
    });
    QTest::keyClick(window, Qt::Key_K, Ctrl);
    QTest::keyClick(window, Qt::Key_S, Ctrl | Shift);
    QTest::keyClick(window, Qt::Key_A);
    // Ctrl+6 is no shortcut and goes on to the field, which types nothing for it. So of the four
    // clicks two are taken, and the plain A is the only one to leave text behind.
    QTest::keyClick(window, Qt::Key_6, Ctrl);
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0], ShortcutAction{Kind::FocusInput});
    EXPECT_EQ(taken[1], ShortcutAction{Kind::StopOrResume});
    EXPECT_EQ(field->property("text").toString(), u"a");
}

// A window with a modal dialog shown in it keeps its keys for the dialog: its mark
// counts while the dialog is shown, not once it is closed or gone, and a hidden
// mark never does.
TEST(ShortcutFilter, WaitsWhileAModalDialogIsShownInTheWindow)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    // The first mark sits in an invisible item and must not count. The second is inside a popup
    // made by a Loader, so the test can destroy the popup while it is open and not only close it.
    engine.loadData("import QtQuick\nimport QtQuick.Templates as T\nimport Pendro\n"
                    "Window { visible: true; width: 200; height: 200\n"
                    "  Item { visible: false; ModalMark {} }\n"
                    "  Loader { objectName: 'holder'; active: true\n"
                    "    sourceComponent: T.Popup { objectName: 'dialog'; modal: true; width: 100; height: 100\n"
                    "      contentItem: Item { ModalMark {} } } } }");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    QObject* holder = window->findChild<QObject*>(u"holder"_s);
    // Asks the Loader again at each call instead of keeping a pointer, since the popup is
    // destroyed in the last step.
    auto dialog = [&] { return holder->property("item").value<QObject*>(); };
    ASSERT_TRUE(dialog());

    QList<ShortcutAction> taken;
    ShortcutFilter filter([&](const ShortcutAction& a) {
        taken.append(a);
        return true;
    });
    const auto pressCtrl2 = [&] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_2, Ctrl, u"2"_s);
        QCoreApplication::sendEvent(window, &event);
        // Takes the action out of the list again. Left there, it would make the next press look
        // taken even when the filter had let it pass.
        return !taken.isEmpty() && taken.takeLast() == ShortcutAction{Kind::SelectSection, 2};
    };
    // The steps build on each other: each starts from the state the one before has left, so they
    // cannot be reordered or run alone.
    const struct
    {
        const char* step;
        std::function<void()> act;
        bool takesShortcuts;
    } steps[] = {
        {"nothing shown but a hidden mark", [] {}, true},
        {"the dialog open", [&] { QMetaObject::invokeMethod(dialog(), "open"); }, false},
        {"closed", [&] { QMetaObject::invokeMethod(dialog(), "close"); }, true},
        {"open again", [&] { QMetaObject::invokeMethod(dialog(), "open"); }, false},
        {"gone while open",
         [&] {
             holder->setProperty("active", false);
             // A Loader that is switched off deletes its item by deferred deletion. Handling those
             // events here makes sure the popup is really gone, and not just about to go, when the
             // press is sent.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         true},
    };
    for (const auto& step : steps) {
        step.act();
        // Being shown and taking shortcuts are opposites, so the wait ends when they differ: with
        // the dialog open, true against false. A popup may need some turns of the event loop to
        // open or close, and a press sent too early would meet the old state.
        EXPECT_TRUE(processEventsUntil([&] { return ModalMark::shownIn(window) != step.takesShortcuts; })) << step.step;
        EXPECT_EQ(pressCtrl2(), step.takesShortcuts) << step.step;
    }
}

} // namespace
