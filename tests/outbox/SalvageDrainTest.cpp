// A store with work in it (tasks, entries, switch records, projects, settings and
// a queue of operations) whose file gets a damaged page: after the next start
// every record, setting and operation that could still be read is in the app, the
// queue drains to the backend, the user is told how much was recovered, and the
// damaged file is kept byte for byte. The work done after damage was found
// survives the start after that.
#include "DrainFixture.h"

#include "store/AppStore.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"
#include "store/TimeTick.h"
#include "store/UnsavedChanges.h"
#include "support/PageDamage.h"

#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

struct Damage
{
    const char* object;
    enum Where { Root, MiddleLeaf, LastLeaf } where;
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.object
        << (d.where == Damage::Root         ? " root"
            : d.where == Damage::MiddleLeaf ? " middle leaf"
                                            : " last leaf");
}

class SalvageDrain : public DrainFixture, public ::testing::WithParamInterface<Damage>
{
protected:
    void TearDown() override
    {
        store.reset();
        DrainFixture::TearDown();
    }

    QString path() const { return file(QStringLiteral("defaults.sqlite")); }

    // The app's parts over the file as it is now (the queue held until `release`).
    AppStore& startApp()
    {
        store.reset();
        outbox.reset();
        defaults.reset();
        defaults = std::make_unique<SqliteUserDefaults>(path());
        makeDrainingOutbox().drain().setPaused(true);
        AppStore::Dependencies d{defaults.get(), &clock, &tick};
        d.sync = sync.get();
        d.outbox = outbox.get();
        d.suppression = suppression.get();
        store = std::make_unique<AppStore>(d);
        return *store;
    }

    void quitApp()
    {
        store.reset();
        sync.reset();
        outbox.reset();
        defaults.reset();
    }

    // A few weeks of work: tasks started, switched, stopped and completed, with projects.
    void work()
    {
        AppStore& s = startApp();
        QStringList ids;
        for (int i = 0; i < 90; ++i) {
            clock.advance(std::chrono::minutes(7 + i % 50));
            switch (i % 5) {
            case 0:
            case 1:
                ids << *s.lifecycle().startTask(QStringLiteral("Task %1 with a title long enough to take room").arg(i));
                break;
            case 2: s.lifecycle().switchTo(ids[i / 3]); break;
            case 3: s.lifecycle().stopActive(ids.last()); break;
            case 4:
                s.lifecycle().completeTask(ids[i / 4]);
                if (i % 20 == 4)
                    s.projects().assignTag(ids.last(), s.projects().createTag(QStringLiteral("Project %1").arg(i)));
                break;
            }
        }
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(
                defaults->setString(QStringLiteral("pendro.setting.%1").arg(i), QStringLiteral("value %1").arg(i)));
    }

    struct Snapshot
    {
        QList<TaskModel> tasks;
        QList<TimeEntry> entries;
        QList<SwitchLog> logs;
        QList<TagModel> tags;
        QList<SyncOutbox::Op> ops;
        QMap<QString, std::optional<QString>> settings;
    };
    Snapshot snapshot()
    {
        Snapshot s{store->tasks(), store->timeEntries(), store->switchLogs(), store->tags(), outbox->ops(), {}};
        for (int i = 0; i < 30; ++i) {
            const QString key = QStringLiteral("pendro.setting.%1").arg(i);
            s.settings[key] = defaults->string(key);
        }
        return s;
    }

    // How many of `before` are not in `after`; those in both are equal.
    template <typename T> static qsizetype missing(const QList<T>& before, const QList<T>& after)
    {
        qsizetype n = 0;
        for (const T& b : before) {
            const auto found = std::find_if(after.cbegin(), after.cend(), [&](const T& a) { return a.id == b.id; });
            if (found == after.cend())
                ++n;
            else
                EXPECT_EQ(*found, b) << b.id.toStdString();
        }
        return n;
    }

    TimeTick tick{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<AppStore> store;
};

TEST_P(SalvageDrain, EveryReadableRecordSettingAndOperationIsBackAndTheQueueDrains)
{
    const Damage damage = GetParam();
    work();
    const Snapshot before = snapshot();
    ASSERT_GT(before.ops.size(), 60);
    quitApp();

    const QList<PageDamage::Page> pages = PageDamage::pagesOf(path(), damage.object);
    QList<PageDamage::Page> leaves;
    for (const auto& p : pages)
        if (p.type == "leaf")
            leaves << p;
    ASSERT_FALSE(leaves.isEmpty());
    const PageDamage::Page page =
        damage.where == Damage::Root ? *std::find_if(pages.cbegin(), pages.cend(), [](const auto& p) { return p.root; })
        : damage.where == Damage::MiddleLeaf ? leaves[leaves.size() / 2]
                                             : leaves.last();
    ASSERT_TRUE(PageDamage::damage(path(), page.number, PageDamage::pageSize(path())));
    const QByteArray damaged = PageDamage::contents(path());
    const bool tableLeaf =
        page.type == "leaf"
        && (QByteArrayView(damage.object) == "records" || QByteArrayView(damage.object) == "defaults");
    const qsizetype lost = tableLeaf ? page.cells : 0;

    // The start that finds the damage (at open, in a read, or in the full check
    // that runs after the window is up), and work typed after it.
    AppStore& s = startApp();
    s.ensureHistory();
    QSignalSpy finished(defaults.get(), &SqliteUserDefaults::fullCheckFinished);
    defaults->startFullCheck();
    ASSERT_TRUE(finished.wait(30'000));
    const QString kept = defaults->damagedFileKeptAt();
    const QString notice = defaults->damageNotice();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(PageDamage::contents(kept), damaged);
    clock.advance(1min);
    const std::optional<QString> typedAfter = s.lifecycle().startTask(QStringLiteral("Typed after the warning"));
    ASSERT_TRUE(typedAfter);
    EXPECT_TRUE(s.unsaved().saveError().isEmpty());
    quitApp();

    // The next start: everything readable is there.
    AppStore& next = startApp();
    next.ensureHistory();
    EXPECT_TRUE(defaults->damageNotice().isEmpty()) << "told once";
    Snapshot after = snapshot();
    const auto newTask =
        std::find_if(after.tasks.cbegin(), after.tasks.cend(), [&](const auto& t) { return t.id == *typedAfter; });
    ASSERT_NE(newTask, after.tasks.cend());
    after.tasks.removeIf([&](const TaskModel& t) { return t.id == *typedAfter; });
    after.entries.removeIf([&](const TimeEntry& e) { return e.taskId == *typedAfter; });
    after.logs.removeIf([&](const SwitchLog& l) { return l.toTaskId == *typedAfter; });
    after.ops.removeIf([&](const SyncOutbox::Op& op) { return !before.ops.contains(op); });
    // The task that ran before it was stopped by it: that change is the new start's.
    for (TaskModel& t : after.tasks)
        if (const auto was =
                std::find_if(before.tasks.cbegin(), before.tasks.cend(), [&](const auto& b) { return b.id == t.id; });
            was != before.tasks.cend() && was->isActive && !t.isActive)
            t = *was;
    for (TimeEntry& e : after.entries)
        if (const auto was = std::find_if(before.entries.cbegin(), before.entries.cend(),
                                          [&](const auto& b) { return b.id == e.id; });
            was != before.entries.cend() && !was->endedAt && e.endedAt)
            e = *was;

    qsizetype settingsLost = 0;
    for (auto it = before.settings.cbegin(); it != before.settings.cend(); ++it) {
        if (!after.settings.value(it.key()))
            ++settingsLost;
        else
            EXPECT_EQ(after.settings.value(it.key()), it.value());
    }
    const qsizetype recordsLost = missing(before.tasks, after.tasks) + missing(before.entries, after.entries)
                                  + missing(before.logs, after.logs) + missing(before.tags, after.tags)
                                  + missing(before.ops, after.ops);
    if (QByteArrayView(damage.object) == "defaults") {
        EXPECT_EQ(recordsLost, 0);
        EXPECT_LE(settingsLost, lost); // the page also held the store's own values
    } else {
        EXPECT_EQ(recordsLost, lost);
        EXPECT_EQ(settingsLost, 0);
    }
    const qsizetype total =
        before.tasks.size() + before.entries.size() + before.logs.size() + before.tags.size() + before.ops.size();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_TRUE(notice.startsWith(
        QStringLiteral("Pendro's data file was damaged. %1 of %2 records were recovered; the "
                       "damaged file was kept as %3.")
            .arg(english.toString(qlonglong(total - (damage.object == QByteArrayView("records") ? lost : 0))),
                 english.toString(qlonglong(total)), kept)))
        << notice.toStdString();

    // The queue goes out: what was queued before, and the work typed after the warning.
    const qsizetype queued = outbox->ops().size();
    outbox->drain().setPaused(false);
    ASSERT_TRUE(drained());
    EXPECT_EQ(pushes().size(), queued);
    EXPECT_TRUE(backend.record(QStringLiteral("ada@example.com"), QStringLiteral("tasks"), *typedAfter));
    for (const SyncOutbox::Op& op : after.ops)
        if (op.method == u"POST" && op.path == u"/tasks")
            EXPECT_TRUE(backend.record(QStringLiteral("ada@example.com"), QStringLiteral("tasks"), op.entityId))
                << op.entityId.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachTableAndIndex, SalvageDrain,
                         ::testing::Values(Damage{"records", Damage::Root}, Damage{"records", Damage::MiddleLeaf},
                                           Damage{"records", Damage::LastLeaf}, Damage{"defaults", Damage::Root},
                                           Damage{"records_in_order", Damage::LastLeaf},
                                           Damage{"records_by_stamp", Damage::MiddleLeaf},
                                           Damage{"records_by_owner", Damage::Root},
                                           Damage{"sqlite_autoindex_records_1", Damage::MiddleLeaf},
                                           Damage{"sqlite_schema", Damage::Root}));

} // namespace
