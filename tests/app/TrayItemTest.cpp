/*
 * Runs the app's tray item against a fake panel over a private D-Bus, so what is checked is what a
 * panel would receive. The controller follows a real store and passes the title, icon, tooltip and
 * menu to the tray, which offers them on the bus; the host reads them back and sends clicks the
 * other way. Everything shares one thread and one event loop, so a change in the store shows at
 * the host only after events have been processed. Time comes from a manual clock, which lets
 * minutes pass without waiting.
 */
#include "app/MenuBarController.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/desktop/StatusNotifierTray.h"
#include "store/AppStore.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "support/EventLoop.h"
#include "support/FakeTrayHost.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/PrivateBus.h"
#include "ui/shell/Updater.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The tray item of the app against a tray host on a bus of the test's own: the
// controller over a real store, the item on the app's connection, the host on
// another, as a panel would be.
class TrayItemTest : public ::testing::Test
{
protected:
    // Leaves the controller uninstalled, so each test can first prepare tasks, settings or the
    // clock and then call install() itself. The host is started before the tray, which therefore
    // finds a panel on the bus. The two callbacks only count, as opening a window or quitting is
    // not possible here.
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not start";
        ASSERT_TRUE(dir.isValid());
        host = std::make_unique<FakeTrayHost>(bus.address());
        ASSERT_TRUE(host->isRunning());
        appBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), u"tray-app"_s));
        tray = std::make_unique<StatusNotifierTray>(*appBus);
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(u"defaults.sqlite"_s));
        store = std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        store->start();
        updater = std::make_unique<Updater>(Updater::Dependencies{});
        MenuBarController::Dependencies deps{
            store.get(),        &tick, defaults.get(), &clock, updater.get(), tray.get(), [this] { ++windowOpenings; },
            [this] { ++quits; }};
        controller = std::make_unique<MenuBarController>(deps);
    }

    // The controller holds a raw pointer to the tray, and the tray works on the connection, so
    // they go in that order. Qt keeps a named connection until it is disconnected by name; without
    // the last line the next test would get this one back, tied to a bus that is gone. After a
    // skipped SetUp the pointers are null and the resets do nothing.
    void TearDown() override
    {
        controller.reset();
        tray.reset();
        appBus.reset();
        QDBusConnection::disconnectFromBus(u"tray-app"_s);
    }

    // Asks the item over the bus, so the answer is what a panel would see and not what the
    // controller believes.
    QString label() { return host->property(u"XAyatanaLabel"_s).toString(); }

    QTemporaryDir dir;
    PrivateBus bus;
    ManualClock clock{QDateTime::fromString(u"2024-05-02T11:30:00Z"_s, Qt::ISODate), QTimeZone::utc()};
    TimeTick tick{clock.now()};
    std::unique_ptr<FakeTrayHost> host;
    std::unique_ptr<QDBusConnection> appBus;
    std::unique_ptr<StatusNotifierTray> tray;
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<MenuBarController> controller;
    int windowOpenings = 0;
    int quits = 0;
};

} // namespace

TEST_F(TrayItemTest, RegistersAndShowsTheRunningTaskWithItsMinutes)
{
    controller->install();
    ASSERT_TRUE(host->waitForItems(1));
    EXPECT_EQ(host->registeredItems().constFirst(), tray->serviceName() + u"/StatusNotifierItem"_s);
    EXPECT_EQ(host->property(u"IconName"_s).toString(), u"preferences-system-time-symbolic"_s);
    EXPECT_EQ(host->iconPixmapCount(), 4);
    EXPECT_EQ(host->property(u"Title"_s).toString(), u"Pendro"_s);
    EXPECT_EQ(host->toolTip().text, u"Nothing running"_s);
    EXPECT_EQ(label(), QString());
    EXPECT_TRUE(host->property(u"ItemIsMenu"_s).toBool());

    const std::optional<QString> id = store->lifecycle().startTask(u"Write the quarterly report"_s);
    ASSERT_TRUE(id);
    // The result of the wait is not checked here. If the time runs out, the ASSERT_EQ below fails
    // and prints the label that was there instead, which says more than a bare false.
    processEventsUntil([&] { return label() == u"0m  Write the quarterly report"_s; });
    ASSERT_EQ(label(), u"0m  Write the quarterly report"_s);
    EXPECT_EQ(host->property(u"IconName"_s).toString(), u"media-record-symbolic"_s);
    EXPECT_EQ(host->property(u"Title"_s).toString(), u"0m  Write the quarterly report"_s);
    const FakeTrayHost::ToolTip tip = host->toolTip();
    EXPECT_EQ(tip.title, u"Pendro"_s);
    EXPECT_EQ(tip.text, u"0m  Write the quarterly report"_s);
    // The property can already be right while the signal announcing it is still on its way, so the
    // signal is waited for too before the counting starts.
    ASSERT_TRUE(processEventsUntil([&] { return host->lastLabelSignal() == u"0m  Write the quarterly report"_s; }));

    // The clock ticks each second; the item changes once, at the turn of the minute.
    const int labelsBefore = host->signalCount(u"XAyatanaNewLabel"_s);
    const int titlesBefore = host->signalCount(u"NewTitle"_s);
    // The task started at 11:30:00. After 59 steps it has run for 59 seconds and still reads 0m;
    // the single step after the loop makes it 60 and turns it to 1m.
    for (int second = 0; second < 59; ++second)
        clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(label(), u"0m  Write the quarterly report"_s);
    clock.advance(1s);
    processEventsUntil([&] { return label() == u"1m  Write the quarterly report"_s; });
    ASSERT_EQ(label(), u"1m  Write the quarterly report"_s);
    processEventsUntil([&] { return host->signalCount(u"XAyatanaNewLabel"_s) == labelsBefore + 1; });
    ASSERT_EQ(host->signalCount(u"XAyatanaNewLabel"_s), labelsBefore + 1);
    // One more turn of the event loop gives a surplus signal the chance to arrive, so the count
    // below would catch it.
    QTest::qWait(0);
    EXPECT_EQ(host->signalCount(u"XAyatanaNewLabel"_s), labelsBefore + 1);
    EXPECT_EQ(host->signalCount(u"NewTitle"_s), titlesBefore + 1);

    store->lifecycle().stopActive(*id);
    processEventsUntil(
        [&] { return host->property(u"IconName"_s).toString() == u"preferences-system-time-symbolic"_s; });
    ASSERT_EQ(host->property(u"IconName"_s).toString(), u"preferences-system-time-symbolic"_s);
    EXPECT_EQ(label(), QString());
    EXPECT_EQ(host->property(u"Title"_s).toString(), u"Pendro"_s);
}

// Some hosts read the tooltip's text as markup: a title that looks like markup
// reaches them as text.
TEST_F(TrayItemTest, ATitleThatLooksLikeMarkupStaysText)
{
    controller->install();
    ASSERT_TRUE(host->waitForItems(1));
    const QString title = u"<b>Q&A</b> <img src=\"x\">"_s; // short enough to be shown whole
    ASSERT_TRUE(store->lifecycle().startTask(title));
    // Each special character is replaced once: "<b>" becomes "&lt;b&gt;" and "Q&A" becomes
    // "Q&amp;A". If the ampersand were replaced after the others, "&lt;" would turn into
    // "&amp;lt;" and the text would not match.
    processEventsUntil(
        [&] { return host->toolTip().text == u"0m  &lt;b&gt;Q&amp;A&lt;/b&gt; &lt;img src=&quot;x&quot;&gt;"_s; });
    ASSERT_EQ(host->toolTip().text, u"0m  &lt;b&gt;Q&amp;A&lt;/b&gt; &lt;img src=&quot;x&quot;&gt;"_s);
    EXPECT_EQ(host->toolTip().title, u"Pendro"_s);
    // Title and label are plain text by definition: they carry the title as it is.
    EXPECT_EQ(host->property(u"Title"_s).toString(), u"0m  "_s + title);
}

// With the window off screen the shared clock rests; the title keeps its minutes
// on a beat of its own, one callback at a time, and none once nothing runs.
TEST_F(TrayItemTest, TheTitleTurnsItsMinutesWhileTheSharedClockRests)
{
    // Stops the shared ticker before anything runs, so the minutes below cannot come from it.
    store->liveTicker().setTicking(false);
    controller->install();
    ASSERT_TRUE(host->waitForItems(1));
    // Other parts may have timers of their own pending, so the test compares against this number
    // and not against zero.
    const int idleTimers = clock.pendingTimers();
    const std::optional<QString> id = store->lifecycle().startTask(u"Review"_s);
    ASSERT_TRUE(id);
    processEventsUntil([&] { return label() == u"0m  Review"_s; });
    ASSERT_EQ(label(), u"0m  Review"_s);
    EXPECT_EQ(clock.pendingTimers(), idleTimers + 1);
    // Each beat has to set up the next one, and exactly one. A missing one would leave the label
    // at the old minute, and a doubled one would show in the number of pending timers.
    for (int minute = 1; minute <= 3; ++minute) {
        clock.advance(60s);
        processEventsUntil([&] { return label() == QString::number(minute) + u"m  Review"_s; });
        ASSERT_EQ(label(), QString::number(minute) + u"m  Review"_s);
        EXPECT_EQ(clock.pendingTimers(), idleTimers + 1);
    }
    store->lifecycle().stopActive(*id);
    processEventsUntil([&] { return label() == QString(); });
    ASSERT_EQ(label(), QString());
    // Back at the starting number: stopping the task also cancels the beat that was still waiting.
    EXPECT_EQ(clock.pendingTimers(), idleTimers);
}

TEST_F(TrayItemTest, MenuReadOverTheBusAndStopClickedThroughIt)
{
    store->lifecycle().startTask(u"Older"_s);
    clock.advance(1s);
    // Starting this task pauses "Older", which becomes the one entry under "Switch to". An
    // underscore marks an access key in D-Bus menu labels, so the title also checks that one
    // inside a name comes through whole.
    const std::optional<QString> id = store->lifecycle().startTask(u"Plan_the week"_s);
    ASSERT_TRUE(id);
    controller->install();
    ASSERT_TRUE(host->waitForItems(1));

    const QList<FakeTrayHost::MenuEntry> menu = host->menu();
    // Writes separators as "-", so one comparison covers the entries, their order and the
    // grouping. Children of a submenu are not part of this list and are checked below.
    QStringList labels;
    for (const FakeTrayHost::MenuEntry& entry : menu)
        labels.append(entry.separator ? u"-"_s : entry.label);
    EXPECT_EQ(labels, (QStringList{u"Plan_the week"_s, u"Stop"_s, u"Mark done"_s, u"-"_s, u"Switch to"_s, u"-"_s,
                                   u"Open Pendro"_s, u"Check for Updates…"_s, u"Quit Pendro"_s}));
    // The first entry only names the running task and cannot be chosen.
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(menu[1].shortcut, (QStringList{u"Control"_s, u"Shift"_s, u"S"_s}));
    ASSERT_EQ(menu[4].children.size(), 1);
    EXPECT_EQ(menu[4].children[0].label, u"Older"_s);
    EXPECT_FALSE(menu[7].enabled); // this build names no feed

    // The click goes by the id the host read with the menu, over the bus and back into the
    // controller, so the store changes only after some events.
    host->click(FakeTrayHost::find(menu, u"Stop"_s).id);
    ASSERT_TRUE(processEventsUntil([&] { return !store->activeTask().has_value(); }));

    // The menu follows the store without being asked.
    const QList<FakeTrayHost::MenuEntry> idle = host->menu();
    EXPECT_EQ(idle.constFirst().label, u"Nothing running"_s);

    host->click(FakeTrayHost::find(idle, u"Open Pendro"_s).id);
    processEventsUntil([&] { return windowOpenings == 1; });
    ASSERT_EQ(windowOpenings, 1);
    host->click(FakeTrayHost::find(idle, u"Quit Pendro"_s).id);
    processEventsUntil([&] { return quits == 1; });
    ASSERT_EQ(quits, 1);
}

TEST_F(TrayItemTest, StaleChoicesDoNothing)
{
    const std::optional<QString> other = store->lifecycle().startTask(u"Other"_s);
    clock.advance(1s);
    const std::optional<QString> running = store->lifecycle().startTask(u"Running"_s);
    ASSERT_TRUE(other && running);
    controller->install();
    ASSERT_TRUE(host->waitForItems(1));
    // The menu as a user would have it open while the tasks change behind it; the last check uses
    // it to show that "Other" was on offer.
    const QList<FakeTrayHost::MenuEntry> shown = host->menu();

    // Stopped elsewhere, then another task started: the shown "Stop" stops nothing.
    store->lifecycle().stopActive(*running);
    store->lifecycle().startTask(u"Third"_s);
    const QString third = store->activeTask()->id;
    // A choice carries the id of the task it was shown for. That is how the controller can tell
    // that the task running now is another one and leave it alone; a bare "stop" would have ended
    // Third.
    controller->trigger(u"stop:"_s + *running);
    controller->trigger(u"done:"_s + *running);
    EXPECT_EQ(store->activeTask()->id, third);

    // "Switch to" a task deleted meanwhile does nothing.
    store->lifecycle().deleteTask(*other);
    controller->trigger(u"switch:"_s + *other);
    EXPECT_EQ(store->activeTask()->id, third);
    EXPECT_NE(FakeTrayHost::find(shown, u"Other"_s).id, 0);
}

TEST_F(TrayItemTest, TheSettingAddsAndRemovesTheItemLive)
{
    // Switched off before install(), so the item must not appear even for a moment.
    defaults->setBool(SettingsKeys::menuBarEnabled, false);
    controller->install();
    QTest::qWait(0);
    EXPECT_TRUE(host->registeredItems().isEmpty());

    defaults->setBool(SettingsKeys::menuBarEnabled, true);
    ASSERT_TRUE(host->waitForItems(1));
    defaults->setBool(SettingsKeys::menuBarEnabled, false);
    ASSERT_TRUE(host->waitForItems(0));
    defaults->setBool(SettingsKeys::menuBarEnabled, true);
    ASSERT_TRUE(host->waitForItems(1));
    EXPECT_EQ(host->property(u"Title"_s).toString(), u"Pendro"_s);
    defaults->setBool(SettingsKeys::menuBarEnabled, false);
    ASSERT_TRUE(host->waitForItems(0));
    defaults->remove(SettingsKeys::menuBarEnabled); // absent reads as on
    ASSERT_TRUE(host->waitForItems(1));
    defaults->setString(SettingsKeys::menuBarEnabled, u"no"_s); // not a boolean: on
    QTest::qWait(0);
    // The item was there before the odd value was written, and there is still exactly one: the
    // change neither removed it nor registered it twice.
    EXPECT_EQ(host->registeredItems().size(), 1);
}

// Without a panel the item waits, and says so once; whether one runs is known as
// panels come and go.
TEST_F(TrayItemTest, InstallsOnceAndWaitsQuietlyWithoutAHost)
{
    // Waits until the panel has been noticed. Otherwise the absence checked below could be the
    // state from before it was seen, and would not prove that its leaving was noticed.
    ASSERT_TRUE(processEventsUntil([&] { return tray->hostPresent(); }));
    host.reset(); // no panel on this bus
    EXPECT_TRUE(processEventsUntil([&] { return !tray->hostPresent(); })) << "the panel that left is missed";
    {
        // A second tray made when the panel has already gone. It has no departure to observe and
        // must find out by asking; its scope ends before the log is captured.
        const StatusNotifierTray fresh(*appBus);
        EXPECT_TRUE(processEventsUntil([&] { return !fresh.hostPresent(); })) << "one made with no panel about";
    }
    LogCapture log(QtInfoMsg);
    controller->install();
    controller->install();
    ASSERT_TRUE(processEventsUntil([&] { return log.contains(u"no tray host"_s); }));
    // Switching off and on makes the item try to register again, which is refused once more. This
    // second refusal must not add a line to the log.
    defaults->setBool(SettingsKeys::menuBarEnabled, false);
    defaults->setBool(SettingsKeys::menuBarEnabled, true); // asks again, and fails again

    // A panel that starts later gets the item (after the second refusal came).
    host = std::make_unique<FakeTrayHost>(bus.address());
    ASSERT_TRUE(host->waitForItems(1));
    // Counted only now, after two calls of install() and two refusals, so a message repeated by
    // any of them would be seen.
    EXPECT_EQ(log.lines().filter(u"no tray host"_s).size(), 1);
    EXPECT_TRUE(tray->hostPresent());
}
