/*
 * Checks how the models behind the sidebar, the greeting, the day strip and the input bar react to
 * the state beneath them. The fixture puts a real SQLite defaults file in a temporary directory,
 * with an outbox and a store that share it and one clock moved by hand. A test changes that state,
 * posts a notification or emits a system event where the model waits for one, and then reads the
 * model's texts. No window is opened: the models are driven through their C++ calls and signals.
 */
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemEvents.h"
#include "store/AppStore.h"
#include "store/StoreProjects.h"
#include "store/SyncOutbox.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/ViewedDays.h"
#include "support/DiskFull.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"
#include "ui/home/HomeModels.h"
#include "ui/shell/SidebarModel.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The shell's models over a real defaults file, outbox and store, at a fixed moment.
class ShellModels : public ::testing::Test
{
protected:
    // The outbox and the store take raw pointers to the defaults, so the defaults are built first.
    // A fatal failure here makes GoogleTest skip the test body, which would otherwise run with
    // null pointers. Waiting for the token load means it has finished before a test begins.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<SqliteUserDefaults>(dir.filePath(u"defaults.sqlite"_s));
        outbox = std::make_unique<SyncOutbox>(SyncOutbox::Dependencies{defaults.get(), &clock});
        store = std::make_unique<AppStore>(AppStore::Dependencies{defaults.get(), &clock, &tick});
        QCoro::waitFor(tokens.load());
    }

    // The order of these members matters: they are destroyed from last to first, so the store and
    // the outbox go before the defaults they point to, and the directory goes last.
    QTemporaryDir dir;
    // Half an hour before noon, so an advance of one hour reaches the afternoon. The fixed UTC
    // zone keeps hours and days the same on every machine.
    ManualClock clock{QDateTime::fromString(u"2024-05-02T11:30:00Z"_s, Qt::ISODate), QTimeZone::utc()};
    TimeTick tick{clock.now()};
    NotificationCenter notifications;
    SystemEvents systemEvents;
    FakeSecretStore secrets;
    TokenStore tokens{secrets, u"pendro-tests"_s};
    std::unique_ptr<SqliteUserDefaults> defaults;
    std::unique_ptr<SyncOutbox> outbox;
    std::unique_ptr<AppStore> store;
};

TEST_F(ShellModels, SidebarFollowsTheOutboxAndTheSession)
{
    defaults->setString(SettingsKeys::authEmail, u"ada.lovelace@example.com"_s);
    SidebarModel sidebar({defaults.get(), &tokens, outbox.get(), &notifications});
    EXPECT_EQ(sidebar.initials(), u"AL"); // the stored e-mail until it first shows
    EXPECT_TRUE(sidebar.synced());
    EXPECT_EQ(sidebar.syncStatus(), u"synced");
    EXPECT_TRUE(sidebar.details().isEmpty());

    sidebar.refreshAuthEmail(); // no session token
    EXPECT_FALSE(sidebar.hasEmail());
    EXPECT_EQ(sidebar.initials(), u"?");

    // The e-mail is not stored again: with a token saved, the notification is enough to bring it
    // back, without a call to refreshAuthEmail.
    QCoro::waitFor(tokens.keychainSave(TokenStore::tokenAccount, u"t0k"_s));
    notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    EXPECT_EQ(sidebar.emailText(), u"ada.lovelace@example.com");

    // No notification is posted from here on, so enqueueing alone has to move the status.
    outbox->enqueue(u"POST"_s, u"/tasks"_s, QJsonObject{{u"id"_s, u"T1"_s}}, u"T1"_s);
    EXPECT_FALSE(sidebar.synced());
    EXPECT_EQ(sidebar.syncStatus(), u"syncing");
    EXPECT_EQ(sidebar.details(), QStringList{u"1 change waiting to sync"_s});
    EXPECT_EQ(sidebar.detailKinds(), QStringList{u"pending"_s});
    outbox->enqueue(u"POST"_s, u"/tasks"_s, QJsonObject{{u"id"_s, u"T2"_s}}, u"T2"_s);
    EXPECT_EQ(sidebar.details(), QStringList{u"2 changes waiting to sync"_s});
}

TEST_F(ShellModels, GreetingRefreshesOnActivationAndProfileChangesOnly)
{
    GreetingModel greeting(&clock, defaults.get(), &notifications, &systemEvents);
    EXPECT_EQ(greeting.greeting(), u"Good morning.");
    clock.advance(std::chrono::hours(1)); // 12:30: no clock refreshes it
    // A write to the defaults does not refresh the greeting either; the activation below picks up
    // the new hour and the name together.
    defaults->setString(SettingsKeys::authName, u"Ada"_s);
    EXPECT_EQ(greeting.greeting(), u"Good morning.");
    systemEvents.emitDidBecomeActive();
    EXPECT_EQ(greeting.greeting(), u"Good afternoon, Ada.");
    clock.advance(std::chrono::hours(5)); // 17:30
    notifications.post(QString::fromLatin1(NotificationCenter::ProfileChanged));
    EXPECT_EQ(greeting.greeting(), u"Good evening, Ada.");
    defaults->remove(SettingsKeys::authName);
    notifications.post(QString::fromLatin1(NotificationCenter::AuthStateChanged));
    EXPECT_EQ(greeting.greeting(), u"Good evening.");
}

TEST_F(ShellModels, DayStripStepsAndFilters)
{
    DayStripModel strip(store.get());
    EXPECT_EQ(strip.label(), u"Today");
    EXPECT_FALSE(strip.nextDayEnabled());
    EXPECT_FALSE(strip.showsFilter());
    EXPECT_EQ(strip.taskCount(), u"0 tasks");
    strip.nextDay(); // never past today
    EXPECT_EQ(strip.label(), u"Today");
    strip.previousDay();
    EXPECT_EQ(strip.label(), u"Yesterday");
    EXPECT_TRUE(strip.nextDayEnabled());
    strip.previousDay();
    EXPECT_EQ(strip.label(), u"Apr 30");
    // Two steps back from May 2 gave Apr 30, so two steps forward reach today again; the refused
    // step earlier left no offset behind.
    strip.nextDay();
    strip.nextDay();
    EXPECT_EQ(strip.label(), u"Today");

    // This task has no project, which the filter checks rely on: it is absent under Work and the
    // only one under "unassigned".
    store->lifecycle().startTask(u"Unfiled"_s);
    EXPECT_EQ(strip.taskCount(), u"1 task");
    const QString work = store->projects().createTag(u"Work"_s);
    EXPECT_TRUE(strip.showsFilter());
    EXPECT_EQ(strip.filterLabel(), u"All Projects");
    // The filter is a single string: a project's id as createTag returned it, or one of the words
    // "unassigned" and "all".
    strip.setFilter(work);
    EXPECT_EQ(strip.filterKind(), u"tag");
    EXPECT_EQ(strip.filterLabel(), u"Work");
    EXPECT_TRUE(store->days().tasksToShow().isEmpty()); // rebuilt with the filter
    strip.setFilter(u"unassigned"_s);
    EXPECT_EQ(strip.filterLabel(), u"Unassigned");
    EXPECT_EQ(store->days().tasksToShow().size(), 1);
    strip.setFilter(u"gone"_s);
    EXPECT_EQ(strip.filterLabel(), QString()); // a project no longer known: an empty label
    strip.setFilter(u"all"_s);
    EXPECT_EQ(strip.filterKind(), u"all");
}

TEST_F(ShellModels, InputBarStartsTheTrimmedTitleAndShowsTheHotkey)
{
    InputBarModel input(store.get(), defaults.get(), &notifications);
    QSignalSpy focus(&input, &InputBarModel::focusRequested);
    EXPECT_FALSE(input.submit(u"   "_s));
    EXPECT_TRUE(store->tasks().isEmpty());
    EXPECT_TRUE(input.submit(u"  Write report \n"_s));
    ASSERT_TRUE(store->activeTask());
    EXPECT_EQ(store->activeTask()->title, u"Write report");

    EXPECT_EQ(focus.count(), 0); // submitting leaves the focus where it is
    notifications.post(QString::fromLatin1(NotificationCenter::FocusInput));
    EXPECT_EQ(focus.count(), 1);

    QSignalSpy hotkey(&input, &InputBarModel::hotkeyChanged);
    EXPECT_EQ(input.hotkeyKeys(), (QStringList{u"Ctrl"_s, u"Alt"_s, u"Shift"_s}));
    // Writing the setting is enough to change the keys. The value -1 gives the same three keys as
    // a setting that was never stored. Two writes, two signals.
    defaults->setInteger(SettingsKeys::hotkeyModifiers, 0x20000 | 0x100000);
    EXPECT_EQ(input.hotkeyKeys(), (QStringList{u"Shift"_s, u"Super"_s}));
    defaults->setInteger(SettingsKeys::hotkeyModifiers, -1);
    EXPECT_EQ(input.hotkeyKeys(), (QStringList{u"Ctrl"_s, u"Alt"_s, u"Shift"_s}));
    EXPECT_EQ(hotkey.count(), 2);
}

// On a full disk the title stays in the field and a second Return does not make a
// second task.
TEST_F(ShellModels, InputBarKeepsAnUnsavedTitleAndDoesNotStartItTwice)
{
    InputBarModel input(store.get(), defaults.get(), &notifications);
    DiskFull full(defaults->filePath());
    // False means not saved here, not that nothing was started: the task is already in the store.
    // The same title submitted again has to find that task, so the count stays 1 through the
    // second attempt and the successful retry.
    EXPECT_FALSE(input.submit(u"Write report"_s));
    EXPECT_FALSE(input.submit(u"Write report"_s));
    EXPECT_EQ(store->tasks().size(), 1);
    full.free();
    EXPECT_TRUE(input.submit(u"Write report"_s)); // saved now: the field may clear
    EXPECT_EQ(store->tasks().size(), 1);
}

} // namespace
