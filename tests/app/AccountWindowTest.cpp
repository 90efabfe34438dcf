/*
 * Runs the whole app against a fake backend, a manual clock and a temporary data folder, and uses
 * the account and settings pages as a person would. Each test builds a Composition from signed-in
 * inputs, waits until the root shows the content and the store has started, and then finds items
 * by object name. Input is sent as key and mouse events, or as a signal where the item may be out
 * of sight. Layout, popups and replies finish in later turns of the event loop, so steps wait for
 * a visible result before the next one reads or clicks. What was saved is checked in the app's
 * defaults, in the backend's requests and in the file on disk.
 */
#include "app/Composition.h"
#include "net/TokenStore.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/desktop/ModifierKeyFilter.h"
#include "store/AppStore.h"
#include "store/SyncOutbox.h"
#include "store/TaskLifecycle.h"
#include "support/EventLoop.h"
#include "support/FakeBackend.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/QuickItems.h"
#include "support/SignedInStart.h"
#include "ui/account/SignInServices.h"
#include "ui/design/ThemeManager.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/shell/RootModel.h"
#include "voice/VoiceManager.h"

#include <QDir>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The same address signs the user in and looks up their id in the backend, so both must use this
// one constant.
const QString ada = u"ada.lovelace@example.com"_s;

// Popups live in the window's overlay, not under the page.
QQuickItem* shown(QQuickWindow* window, const QString& name)
{
    // The page is searched first, then the window's QObject children, which also reaches items
    // inside popups. Hidden items are not returned, so a null result means "absent or not visible"
    // and the function can serve as a condition to wait on.
    if (QQuickItem* found = shownItemIn(window->contentItem(), name))
        return found;
    for (QQuickItem* item : window->findChildren<QQuickItem*>(name))
        if (item->isVisible())
            return item;
    return nullptr;
}

// A button below the part of the page in sight is pressed as the keyboard would.
void press(QQuickItem* button)
{
    // A failed assertion here ends this helper, not the test that called it. The signal is emitted
    // directly, so the button's position does not matter.
    ASSERT_TRUE(button);
    QMetaObject::invokeMethod(button, "clicked");
}

void click(QQuickWindow* window, QQuickItem* item)
{
    ASSERT_TRUE(item);
    // A pending layout could still move the item, so the click waits until none is scheduled. It
    // then aims at the centre: an item 40 by 20 at (100, 50) is clicked at (120, 60).
    ASSERT_TRUE(processEventsUntil([&] { return !QQuickTest::qIsPolishScheduled(window); }));
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Saves one picture in whatever theme is set; callers switch the theme and put the mode into the
// name themselves.
void snap(QQuickWindow* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    QQuickTest::qWaitForPolish(window);
    window->grabWindow().save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/") + name + u".png"_s);
}

class AccountWindowTest : public ::testing::Test
{
protected:
    // The folder is redirected before the test body builds its app. TearDown undoes it after the
    // body's app is gone and before the temporary folder is deleted with the fixture.
    void SetUp() override { Paths::setAppDataDirForTesting(dir.path()); }
    void TearDown() override { Paths::setAppDataDirForTesting(QString()); }

    // Ada signed in on this computer before the app starts.
    Composition::Inputs signedIn(HeldModifierKeys* heldKeys = nullptr)
    {
        // The held-keys object is passed by pointer and stays the caller's; it may be null for
        // tests that record no hotkey.
        return signedInStart(backend, clock, ada, u"Ada"_s, dir.path() + u"/recordings"_s, heldKeys);
    }

    // The app's window, shown and active, turned to the account page; none when it
    // does not come up.
    static QQuickWindow* accountPage(Composition& app)
    {
        if (!app.showWindow())
            return nullptr;
        QQuickWindow* window = app.window();
        // Both conditions are needed: the content root puts the pages in place, and a started
        // store gives them their data.
        if (!processEventsUntil(
                [&] { return app.root().root() == RootModel::Root::Content && app.store().isStarted(); }))
            return nullptr;
        window->requestActivate();
        // Without an active window, focus and key events would not reach the page's items.
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        // This only selects the section. The page's items appear later, so callers still wait for
        // the ones they use.
        app.root().content()->selectSectionByName(u"account"_s);
        return window;
    }

    QTemporaryDir dir;
    FakeBackend backend;
    ManualClock clock{QDateTime::fromString(u"2024-05-02T12:00:00Z"_s, Qt::ISODate), QTimeZone::utc()};
};

} // namespace

// Signed in, the user changes the name, turns the theme dark, the tray item off
// and on, records a new hotkey, looks at the voice settings, and signs out.
TEST_F(AccountWindowTest, TheAccountAndSettingsPagesThroughTheApp)
{
    // Declared before the app that holds a pointer to it, so it is destroyed after the app.
    ModifierKeyFilter heldKeys; // the picker records from the window's own key events
    Composition::Inputs inputs = signedIn(&heldKeys);
    // Kept for the end of the test, when nobody is signed in any more and the user's queue has to
    // be found by id.
    const QString userId = backend.userIdOf(ada);
    // Fixed values make the about row predictable: "Version 9.8.7 (42)". They must be set before
    // the inputs are moved into the app.
    inputs.version = u"9.8.7"_s;
    inputs.build = u"42"_s;
    Composition app(std::move(inputs));
    ASSERT_TRUE(app.showWindow());
    QQuickWindow* window = app.window();
    ASSERT_TRUE(
        processEventsUntil([&] { return app.root().root() == RootModel::Root::Content && app.store().isStarted(); }));
    window->show();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A known starting theme, so that the later switch to dark is a real change of colour.
    app.theme().setMode(u"light"_s);

    // a change of this user's that cannot go out yet
    app.outbox().rebindToCurrentUser();
    // Pausing comes before the task is started; otherwise the change could be sent and the queue
    // would be empty at sign-out.
    app.outbox().drain().setPaused(true);
    app.store().lifecycle().startTask(u"Write the report"_s);
    // At least one, so the test does not depend on how many entries starting a task writes.
    ASSERT_GE(app.outbox().pendingCount(), 1);

    // the account page: the name
    app.root().content()->selectSectionByName(u"account"_s);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window, u"nameField"_s); }));
    QQuickItem* field = shown(window, u"nameField"_s);
    field->forceActiveFocus();
    // Select all first, so that the typed name replaces "Ada" instead of being added to it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    // A std::string is looped over without the terminating zero that a plain character array would
    // include.
    for (const char c : std::string("Ada Lovelace"))
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Return); // a second Return while it is sent sends it again
    // Three things must hold together: the new name is stored, both requests have arrived, and the
    // saving mark is gone. Waiting for the name alone could end after the first reply, with the
    // second request still under way.
    ASSERT_TRUE(processEventsUntil([&] {
        return app.defaults().string(SettingsKeys::authName) == u"Ada Lovelace"_s
               && backend.requests("PUT", "/auth/me").size() == 2 && !shown(window, u"nameSaving"_s);
    }));
    EXPECT_EQ(shown(window, u"identityName"_s)->property("text").toString(), u"Ada Lovelace");
    // One initial from each word of the new name: Ada Lovelace gives AL.
    EXPECT_EQ(shown(window, u"avatar"_s)->property("initials").toString(), u"AL");

    // the deletion's question: Escape and Return never delete
    for (const char* mode : {"light", "dark"}) {
        app.theme().setMode(QString::fromLatin1(mode));
        snap(window, u"account-%1"_s.arg(QLatin1String(mode)));
        press(shown(window, u"deleteButton"_s));
        // A dialog is a popup and not an item in the page, so it is looked up as a QObject child
        // of the window.
        QObject* dialog = window->findChild<QObject*>(u"deleteDialog"_s);
        ASSERT_TRUE(dialog);
        // "opened" turns true after the opening transition has ended, so the key below reaches a
        // dialog that is ready for it.
        ASSERT_TRUE(processEventsUntil([&] { return dialog->property("opened").toBool(); }));
        snap(window, u"account-delete-%1"_s.arg(QLatin1String(mode)));
        // The light round closes with Escape and the dark one with Return. Building a std::string
        // makes this compare the text and not two pointers.
        QTest::keyClick(window, mode == std::string("light") ? Qt::Key_Escape : Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !dialog->property("visible").toBool(); }));
    }
    // Checked after both rounds, so it covers Escape and Return alike.
    EXPECT_EQ(backend.requests("DELETE", "/auth/me").size(), 0);
    app.theme().setMode(u"light"_s);

    // the settings page: the theme, the tray item, the hotkey
    app.root().content()->selectSectionByName(u"settings"_s);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window, u"themeControl"_s); }));
    EXPECT_EQ(shown(window, u"aboutRow"_s)->property("label").toString(), u"Version 9.8.7 (42)");
    EXPECT_FALSE(shown(window, u"checkForUpdates"_s)->isEnabled());
    snap(window, u"settings-light"_s);
    const QColor lightCanvas = window->color();
    // Emits the control's signal as a choice of "dark" would. The checks follow without a wait, so
    // the setting and the window's colour must change within this call.
    QMetaObject::invokeMethod(shown(window, u"themeControl"_s), "chosen", Q_ARG(QVariant, u"dark"_s));
    EXPECT_EQ(app.defaults().string(SettingsKeys::themeMode), u"dark"_s);
    EXPECT_NE(window->color(), lightCanvas) << "the window turns dark at once";

    // The first click must store false and the second true, which shows that the switch works both
    // ways and leaves the tray item on.
    click(window, shown(window, u"menuBarSwitch"_s));
    EXPECT_EQ(app.defaults().boolean(SettingsKeys::menuBarEnabled), false);
    click(window, shown(window, u"menuBarSwitch"_s));
    EXPECT_EQ(app.defaults().boolean(SettingsKeys::menuBarEnabled), true);

    click(window, shown(window, u"pickerChange"_s));
    // While the picker records, the app's own hotkey is suspended, so the combination being
    // pressed does not act as a hotkey.
    EXPECT_TRUE(app.voice().hotkeySuspended());
    // Alt's press carries the Control modifier because Control is already down, and Control's own
    // press carries none. The releases below use the same scan codes as these presses, so each
    // release belongs to its press.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 37, 0, 0);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier, 64, 0, 0);
    QCoreApplication::sendEvent(window, &control);
    QCoreApplication::sendEvent(window, &alt);
    // The save button may not exist yet, so its presence is tested before it is asked whether it
    // is enabled.
    ASSERT_TRUE(processEventsUntil(
        [&] { return shown(window, u"pickerSave"_s) && shown(window, u"pickerSave"_s)->isEnabled(); }));
    click(window, shown(window, u"pickerSave"_s));
    EXPECT_EQ(app.defaults().integer(SettingsKeys::hotkeyModifiers), 0xC0000);
    // Saving ends the suspension although both keys are still down at this point.
    EXPECT_FALSE(app.voice().hotkeySuspended());
    // The keys are released in reverse order after the save, so neither is left held when the
    // Ctrl+comma shortcut follows.
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, 64, 0, 0);
    QKeyEvent controlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, 37, 0, 0);
    QCoreApplication::sendEvent(window, &altUp);
    QCoreApplication::sendEvent(window, &controlUp);
    snap(window, u"settings-dark"_s);

    // the voice settings window (Ctrl+,)
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    // The voice settings are a top-level window of their own, so the search goes through the
    // application's windows and not through the main window's items.
    QQuickWindow* settingsWindow = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == u"settingsWindow"_s && w->isVisible())
                settingsWindow = qobject_cast<QQuickWindow*>(w);
        return settingsWindow != nullptr;
    }));
    // Dark comes first because that is the current theme; the loop leaves the app in light.
    for (const char* mode : {"dark", "light"}) {
        app.theme().setMode(QString::fromLatin1(mode));
        snap(settingsWindow, u"voice-settings-%1"_s.arg(QLatin1String(mode)));
    }
    EXPECT_EQ(settingsWindow->title(), u"Voice Settings") << "not the title of the main window's settings page";
    EXPECT_EQ(shownItemIn(settingsWindow->contentItem(), u"shortcutText"_s)->property("text").toString(),
              u"Hold Control + Alt")
        << "the combination once";
    // The hint belongs to the row around the switch. The loop climbs from the switch to the
    // nearest ancestor that has such a property; a missing one reads as an invalid value.
    QQuickItem* mediaRow = shownItemIn(settingsWindow->contentItem(), u"pauseMediaSwitch"_s);
    while (mediaRow && !mediaRow->property("hint").isValid())
        mediaRow = mediaRow->parentItem();
    ASSERT_TRUE(mediaRow);
    EXPECT_EQ(mediaRow->property("hint").toString(), u"Pause media players while recording");
    settingsWindow->close();

    // sign out: the store is reset, the user's queue stays, the sign-in gate shows
    app.root().content()->selectSectionByName(u"account"_s);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window, u"signOutButton"_s); }));
    press(shown(window, u"signOutButton"_s));
    QObject* signOutDialog = window->findChild<QObject*>(u"signOutDialog"_s);
    ASSERT_TRUE(signOutDialog);
    ASSERT_TRUE(processEventsUntil([&] { return signOutDialog->property("opened").toBool(); }));
    QMetaObject::invokeMethod(signOutDialog, "confirm");
    // Signing out is not immediate: it stays in progress while the user's queue still has entries,
    // which the paused drain guarantees here.
    ASSERT_TRUE(processEventsUntil([&] { return app.signIn().signingOut(); }));
    // the queue does not go out: the clock moves through the sign-out's looks at it, and no further
    const QDateTime lastLook = clock.now().addMSecs(SignInServices::outboxWaitLimit.count());
    ASSERT_TRUE(processEventsUntil([&] {
        // The clock moves inside the condition, one check interval for each turn of the event
        // loop, so the app can look at the queue between steps. Once the limit is reached the
        // clock stands still and the loop just waits for the gate.
        if (clock.now() < lastLook)
            clock.advance(SignInServices::outboxCheckInterval);
        return app.root().root() == RootModel::Root::SignInGate;
    }));
    EXPECT_TRUE(app.store().tasks().isEmpty());
    EXPECT_FALSE(app.defaults().contains(SettingsKeys::authEmail));
    // A second reader opens the file itself, so the rows counted are those on disk and not the
    // app's view in memory.
    SqliteUserDefaults reader(Paths::defaultsFile());
    qsizetype rows = 0;
    // Rows are kept per user id, which is why the id was noted at the start. The callback ignores
    // key and content and just counts.
    reader.readRows(OutboxRows::collectionForUser(userId), [&](const QString&, QByteArrayView) { ++rows; });
    EXPECT_GE(rows, 1) << "the signed-out user's changes wait for their next sign-in";
}

// The sign-out question comes over the account page, which stays where it was:
// opened by a click on "Sign out" and by the keyboard, at the page's top and
// scrolled, in a small window too, the page's parts keep their places in the window.
TEST_F(AccountWindowTest, ThePageBehindTheSignOutQuestionStaysInPlace)
{
    Composition app(signedIn());
    QQuickWindow* window = accountPage(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(
        processEventsUntil([&] { return shown(window, u"signOutButton"_s) && shown(window, u"storageCard"_s); }));
    QQuickItem* button = shown(window, u"signOutButton"_s);
    QQuickItem* card = shown(window, u"storageCard"_s);
    // Climbs from the card to the scrolling item around it, whose contentY the cases set. The loop
    // ends with null if there is none, which the assertion reports.
    QQuickItem* scroll = card->parentItem();
    while (scroll && scroll->objectName() != u"pageScroll")
        scroll = scroll->parentItem();
    ASSERT_TRUE(scroll);
    QObject* dialog = window->findChild<QObject*>(u"signOutDialog"_s);
    ASSERT_TRUE(dialog);
    // The top edge in window coordinates, so scrolling shows up in it: a button at 200 unscrolled
    // stands at 170 after a scroll of 30. Any movement of the page behind the dialog changes this
    // number.
    const auto sceneTop = [](QQuickItem* item) { return item->mapToScene(QPointF()).y(); };

    const struct
    {
        QSize window;
        qreal scrolled; // the page's scroll, with "Sign out" still in sight
    } cases[] = {{{900, 600}, 0}, {{900, 600}, 30}, {{640, 420}, 50}};
    // Three cases, each opened in two ways, make six rounds in one window. Each round closes its
    // dialog before the next begins.
    for (const auto& c : cases)
        for (const bool byKeyboard : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height() << ", scrolled "
                                            << c.scrolled << (byKeyboard ? ", by the keyboard" : ", by a click"));
            // The size comes first and is laid out before the scroll is set, because how far the
            // page can scroll depends on the window's height.
            window->resize(c.window);
            QQuickTest::qWaitForPolish(window);
            scroll->setProperty("contentY", c.scrolled);
            QQuickTest::qWaitForPolish(window);
            // Both places are read before the button gets focus, so a scroll caused by focusing it
            // would be caught as well as one caused by the dialog.
            const qreal buttonTop = sceneTop(button);
            const qreal cardTop = sceneTop(card);
            // A negative value would mean that the button's top had scrolled out of the window and
            // a click might miss it.
            ASSERT_GE(buttonTop, 0);
            if (byKeyboard) {
                button->forceActiveFocus(Qt::TabFocusReason);
                QQuickTest::qWaitForPolish(window);
                QTest::keyClick(window, Qt::Key_Space);
            } else {
                click(window, button);
            }
            ASSERT_TRUE(processEventsUntil([&] { return dialog->property("opened").toBool(); }));
            QQuickTest::qWaitForPolish(window);
            EXPECT_EQ(sceneTop(button), buttonTop);
            EXPECT_EQ(sceneTop(card), cardTop);
            // Pictures are taken in one of the six rounds: the large window, unscrolled, opened by
            // a click. Later rounds run in dark, which does not affect the positions compared.
            if (c.scrolled == 0 && !byKeyboard)
                for (const char* mode : {"light", "dark"}) {
                    app.theme().setMode(QString::fromLatin1(mode));
                    snap(window, u"account-sign-out-%1"_s.arg(QLatin1String(mode)));
                }
            // Escape leaves the question without signing out, so the same page is there for the
            // next round.
            QTest::keyClick(window, Qt::Key_Escape);
            ASSERT_TRUE(processEventsUntil([&] { return !dialog->property("visible").toBool(); }));
            QQuickTest::qWaitForPolish(window);
            EXPECT_EQ(sceneTop(card), cardTop) << "and after";
        }
}

// The role's menu from the keyboard: Return opens it, as wide as its rows, on the
// role in use; Down moves to the next role and Enter (as Return) chooses it.
TEST_F(AccountWindowTest, TheRoleMenuOpensAndChoosesFromTheKeyboard)
{
    Composition app(signedIn());
    QQuickWindow* window = accountPage(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window, u"roleButton"_s); }));
    QQuickItem* button = shown(window, u"roleButton"_s);
    QQuickItem* label = shown(window, u"roleLabel"_s);
    auto* menu = window->findChild<QObject*>(u"roleMenu"_s);
    ASSERT_TRUE(label && menu);
    // The starting point the rest relies on: no role is chosen, so the menu opens on the "Not set"
    // row.
    ASSERT_EQ(label->property("text").toString(), u"Not set"_s);

    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    // An opened menu is not enough: focus must also have left the button, or the Down key below
    // would go to the button.
    ASSERT_TRUE(
        processEventsUntil([&] { return menu->property("opened").toBool() && window->activeFocusItem() != button; }));
    EXPECT_GE(menu->property("width").toReal(), 220);
    QQuickItem* first = window->activeFocusItem();
    QTest::keyClick(window, Qt::Key_Down);
    // The focused item has to differ from the first row before Enter is sent; otherwise the old
    // role could be chosen again.
    ASSERT_TRUE(processEventsUntil([&] { return window->activeFocusItem() != first; }));
    // Key_Enter is the keypad's key, distinct from the Key_Return used to open the menu, so the
    // two together cover both keys.
    QTest::keyClick(window, Qt::Key_Enter);
    ASSERT_TRUE(processEventsUntil([&] { return !menu->property("visible").toBool(); }));
    // One step down from "Not set" lands on "Designer".
    EXPECT_EQ(label->property("text").toString(), u"Designer"_s);
}

// A name the server refuses: its error shows under the name row, one line with room
// below it, and nothing goes round in a binding loop to lay it out.
TEST_F(AccountWindowTest, ANameErrorShowsUnderTheNameRow)
{
    // Capturing starts before the app is built, so warnings from loading the pages are recorded
    // too.
    LogCapture log;
    Composition app(signedIn());
    QQuickWindow* window = accountPage(app);
    ASSERT_TRUE(window);
    // Scripted before the name is typed, so the reply is in place when Return sends the request.
    backend.script("PUT", u"/auth/me"_s, {FakeBackend::Reply::error(500, u"Down for maintenance"_s)});
    ASSERT_TRUE(processEventsUntil([&] { return shown(window, u"nameField"_s); }));
    click(window, shown(window, u"nameField"_s));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const char c : std::string_view("Grace"))
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem* error = nullptr;
    // The condition also stores the item it finds, so the checks below use the same one that ended
    // the wait.
    ASSERT_TRUE(processEventsUntil([&] { return (error = shown(window, u"nameError"_s)) != nullptr; }));
    QQuickTest::qWaitForPolish(window);
    // The text may be any wording as long as there is some; the layout is what this test pins
    // down.
    EXPECT_FALSE(error->property("text").toString().isEmpty());
    EXPECT_EQ(error->property("lineCount").toInt(), 1);
    EXPECT_GT(error->height(), error->property("contentHeight").toReal() + 6) << "room below the line";
    for (const char* mode : {"light", "dark"}) {
        app.theme().setMode(QString::fromLatin1(mode));
        snap(window, u"account-name-error-"_s + QString::fromLatin1(mode));
    }
    // Read last, so it covers the layout of the error and both theme switches. Qt reports such a
    // loop as a warning containing these words, and the offending line is printed when the check
    // fails.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"Binding loop")) << line.toStdString();
}
