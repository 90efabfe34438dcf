#include "store/SyncedStoreFixture.h"
#include "store/TaskLifecycle.h"
#include "store/UnsavedChanges.h"
#include "store/ViewedDays.h"
#include "support/DiskFull.h"
#include "ui/day/DayView.h"
#include "ui/day/SwitchHistoryModel.h"
#include "ui/design/LocalCalendar.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <gtest/gtest.h>

namespace {

class DayCardsModelTest : public SyncedStoreFixture
{
protected:
    DayView& view(AppStore& s)
    {
        calendar = std::make_unique<LocalCalendar>(&clock, QLocale(QLocale::English, QLocale::UnitedStates));
        day = std::make_unique<DayView>(DayView::Dependencies{&s, &tick, &clock, calendar.get(), defaults.get()});
        return *day;
    }
    static QStringList ids(DayCardsModel& m)
    {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i)
            out << m.index(i).data(DayCardsModel::IdRole).toString();
        return out;
    }
    // An open section of a task's card, as the card binds it (`role`: SwitchRowsRole or ChainRole).
    static QAbstractItemModel* section(DayCardsModel& m, const QString& taskId, int role)
    {
        const qsizetype row = ids(m).indexOf(taskId);
        return row < 0 ? nullptr : qobject_cast<QAbstractItemModel*>(m.index(int(row)).data(role).value<QObject*>());
    }
    // The card's switch history opened, one row's roles by name.
    static QVariantMap historyRow(DayCardsModel& m, const QString& taskId, int row)
    {
        m.setActivityOpen(taskId, true);
        QAbstractItemModel* history = section(m, taskId, DayCardsModel::SwitchRowsRole);
        QVariantMap out;
        const QHash<int, QByteArray> names = history->roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            out.insert(QString::fromLatin1(it.value()), history->index(row, 0).data(it.key()));
        return out;
    }
    void TearDown() override
    {
        day.reset();
        SyncedStoreFixture::TearDown();
    }

    std::unique_ptr<LocalCalendar> calendar;
    std::unique_ptr<DayView> day;
};

TEST_F(DayCardsModelTest, StoreChangesMoveInsertAndRemoveCardsByIdWithoutAReset)
{
    Store& s = openWith({running("A"), task("B", "2024-05-02T09:00:00.000Z"), task("C", "2024-05-02T07:00:00.000Z")},
                        {entry("e1", "A", "2024-05-02T08:00:00.000Z")});
    DayView& d = view(s);
    DayCardsModel& m = *d.cards();
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(ids(m), QStringList({"A", "B", "C"}));
    int resets = 0, refreshes = 0;
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&m, &DayCardsModel::refreshed, [&] { ++refreshes; });
    const QPersistentModelIndex cardC = m.index(2);
    int leads = 0;
    QObject::connect(&m, &DayCardsModel::runningTaskLeads, [&] { ++leads; });

    clock.advance(std::chrono::minutes(1));
    s.lifecycle().switchTo("C"); // C runs and leads; A stops; several store signals
    EXPECT_TRUE(m.refreshPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(ids(m), QStringList({"C", "A", "B"}));
    EXPECT_EQ(cardC.row(), 0); // the same card, moved
    EXPECT_TRUE(cardC.data(DayCardsModel::RunningRole).toBool());
    EXPECT_EQ(leads, 1);

    clock.advance(std::chrono::minutes(1));
    const QString started = s.lifecycle().startTask("D").value();
    s.lifecycle().deleteTask("B");
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(ids(m), QStringList({started, "C", "A"}));
    EXPECT_EQ(cardC.row(), 1);
    EXPECT_EQ(leads, 2);
    s.lifecycle().completeTask(started); // C leads again but does not run: no scrolling
    QCoreApplication::processEvents();
    EXPECT_EQ(leads, 2);
    EXPECT_EQ(resets, 0);
}

// A task started on a full disk is not shown as running: it is not saved yet, and
// the same title started again saves it rather than making a second task. Once
// there is room, the retry saves it and it runs.
TEST_F(DayCardsModelTest, AStartThatCouldNotBeSavedIsShownNotSavedAndNotStartedTwice)
{
    Store& s = openWith({task("B", "2024-05-02T09:00:00.000Z")});
    DayView& d = view(s);
    DayCardsModel& m = *d.cards();
    const auto cardOf = [&](const QString& id) {
        for (int i = 0; i < m.rowCount(); ++i)
            if (m.index(i).data(DayCardsModel::IdRole).toString() == id)
                return m.index(i);
        return QModelIndex();
    };
    auto full = std::make_unique<DiskFull>(defaults->filePath());
    const std::optional<QString> id = s.lifecycle().startTask(QStringLiteral("Write the report"));
    ASSERT_TRUE(id);
    EXPECT_FALSE(s.unsaved().saveError().isEmpty());
    QCoreApplication::processEvents();
    ASSERT_TRUE(cardOf(*id).isValid());
    EXPECT_FALSE(cardOf(*id).data(DayCardsModel::RunningRole).toBool());
    EXPECT_FALSE(cardOf(*id).data(DayCardsModel::SavedRole).toBool());

    EXPECT_EQ(s.lifecycle().startTask(QStringLiteral("  Write the report ")), id);
    EXPECT_EQ(s.tasks().size(), 2);
    EXPECT_FALSE(s.unsaved().saveError().isEmpty());

    full.reset(); // room again: the retry on the clock saves it
    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(s.unsaved().saveError().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(cardOf(*id).data(DayCardsModel::RunningRole).toBool());
    EXPECT_TRUE(cardOf(*id).data(DayCardsModel::SavedRole).toBool());
    EXPECT_EQ(::ids(stored<TaskModel>(SettingsKeys::tasks)), QStringList({"B", *id}));
    // Saved, the same title is a new start again.
    EXPECT_NE(s.lifecycle().startTask(QStringLiteral("Write the report")), id);
}

TEST_F(DayCardsModelTest, ReasonsAreSavedTrimmedThroughTheStoreAndQueued)
{
    Store& s = openWith({running("A")}, {entry("e1", "A", "2024-05-02T08:00:00.000Z")},
                        {switchLog("s1", std::nullopt, "A", "2024-05-02T08:00:00Z")});
    DayView& d = view(s);
    EXPECT_FALSE(d.saveReason("s1", "   "));
    EXPECT_TRUE(queued().isEmpty());

    EXPECT_TRUE(d.saveReason("s1", "  call came in  "));
    EXPECT_EQ(stored<SwitchLog>(SettingsKeys::switchLogs).at(0).reason, std::optional(QStringLiteral("call came in")));
    EXPECT_EQ(queued(), QStringList({R"(PATCH /switch-logs/s1 {"reason":"call came in"})"}));
    QCoreApplication::processEvents();
    const QVariantMap row = historyRow(*d.cards(), "A", 0);
    EXPECT_TRUE(row.value("showsReason").toBool());
    EXPECT_EQ(row.value("reason"), "call came in");

    d.removeReason("s1");
    EXPECT_EQ(stored<SwitchLog>(SettingsKeys::switchLogs).at(0).reason, std::optional(QString("")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(historyRow(*d.cards(), "A", 0).value("showsReason").toBool());
    EXPECT_TRUE(historyRow(*d.cards(), "A", 0).value("hasLog").toBool());
}

TEST_F(DayCardsModelTest, CardDurationsNeverShowNegativeTime)
{
    Store& s =
        openWith({task("A")}, {closedEntry("e1", "A", "2024-05-02T09:00:00.000Z", "2024-05-02T08:00:00.000Z", -3600000),
                               closedEntry("e2", "A", "2024-05-02T10:00:00.000Z", "2024-05-02T10:00:07.000Z", 7000)});
    DayView& d = view(s);
    EXPECT_EQ(d.cards()->index(0).data(DayCardsModel::DurationRole), "7s");
    EXPECT_EQ(historyRow(*d.cards(), "A", 0).value("duration"), "0s");
}

// A card's open sections belong to its task while the task stays in the list: they
// follow it when it moves and are gone once it has left, so a card made again for
// the same task (scrolled back into sight, or shown again) finds exactly that.
TEST_F(DayCardsModelTest, OpenSectionsFollowTheTaskAndEndWhenItLeaves)
{
    Store& s = openWith({running("A"), task("B", "2024-05-02T09:00:00.000Z"), task("C", "2024-05-02T07:00:00.000Z")},
                        {entry("e1", "A", "2024-05-02T08:00:00.000Z")});
    DayView& d = view(s);
    DayCardsModel& m = *d.cards();
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto open = [&](const QString& id, int role) { return m.index(int(ids(m).indexOf(id))).data(role).toBool(); };
    QList<std::pair<int, QList<int>>> changes;
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         EXPECT_EQ(from, to);
                         changes.append({from.row(), roles});
                     });

    m.setActivityOpen("C", true);
    m.setLogOpen("B", true);
    m.setLogOpen("B", true); // no change, no signal
    m.setActivityOpen("gone", true);
    EXPECT_EQ(changes,
              (QList<std::pair<int, QList<int>>>{{2, {DayCardsModel::ActivityOpenRole, DayCardsModel::SwitchRowsRole}},
                                                 {1, {DayCardsModel::LogOpenRole, DayCardsModel::ChainRole}}}));
    EXPECT_TRUE(open("C", DayCardsModel::ActivityOpenRole));
    EXPECT_FALSE(open("C", DayCardsModel::LogOpenRole));

    s.lifecycle().switchTo("C");
    QCoreApplication::processEvents();
    ASSERT_EQ(ids(m).first(), "C");
    EXPECT_TRUE(open("C", DayCardsModel::ActivityOpenRole)) << "moved with its task";
    EXPECT_TRUE(open("B", DayCardsModel::LogOpenRole));

    s.days().setRange(QStringLiteral("2024-04-01"), QStringLiteral("2024-04-02")); // none of them there
    QCoreApplication::processEvents();
    ASSERT_EQ(m.rowCount(), 0);
    s.days().setRange(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02"));
    QCoreApplication::processEvents();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_FALSE(open("C", DayCardsModel::ActivityOpenRole)) << "a task shown again starts closed";
    EXPECT_FALSE(open("B", DayCardsModel::LogOpenRole));
}

// Once a beat only the running card's duration is redrawn; a finished card's is
// left alone, and so is every other role of the running card.
TEST_F(DayCardsModelTest, ABeatRedrawsTheRunningDurationAlone)
{
    Store& s = openWith({running("A"), task("B", "2024-05-02T09:00:00.000Z")},
                        {closedEntry("e0", "B", "2024-05-02T07:00:00.000Z", "2024-05-02T07:30:00.000Z", 1800000),
                         entry("e1", "A", "2024-05-02T11:59:00.000Z")});
    DayView& d = view(s);
    DayCardsModel& m = *d.cards();
    ASSERT_EQ(ids(m), QStringList({"A", "B"}));
    QList<std::pair<int, QList<int>>> changes;
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                         changes.append({from.row(), roles});
                     });
    tick.setNow(clock.now().addSecs(5));
    EXPECT_EQ(changes, (QList<std::pair<int, QList<int>>>{{0, {DayCardsModel::DurationRole}}}));
    EXPECT_EQ(m.index(1).data(DayCardsModel::DurationRole), "30m 00s");
}

// What an open history shows, a line per row: its number, its times, its duration,
// the task switched away from and the reason (or the place to add one).
QStringList shown(QAbstractItemModel* history)
{
    QStringList out;
    if (!history)
        return out;
    const auto role = [&](int row, const char* name) {
        return history->index(row, 0).data(history->roleNames().key(name));
    };
    for (int i = 0; i < history->rowCount(); ++i) {
        QString line = QStringLiteral("%1 %2-%3 %4")
                           .arg(role(i, "number").toInt())
                           .arg(role(i, "start").toString(),
                                role(i, "running").toBool() ? QStringLiteral("now") : role(i, "end").toString(),
                                role(i, "duration").toString());
        if (role(i, "hasFrom").toBool())
            line += QStringLiteral(", from ") + role(i, "fromTitle").toString();
        if (role(i, "hasLog").toBool())
            line += role(i, "showsReason").toBool() ? QStringLiteral(", because ") + role(i, "reason").toString()
                                                    : QStringLiteral(", add reason");
        if (role(i, "last").toBool())
            line += QStringLiteral(", last");
        out << line;
    }
    return out;
}

// A card's history: a row per entry of the viewed day in the order they started,
// each with the switch that opened it; a running entry up to now; an entry over
// midnight on the day it started, whole.
TEST_F(DayCardsModelTest, AHistoryShowsTheDaysEntriesWithTheirSwitchesAndReasons)
{
    SwitchLog first = switchLog("s1", std::nullopt, "A", "2024-05-02T08:00:00.000Z");
    first.reason = QStringLiteral("standup ran long");
    SwitchLog blank = switchLog("s4", QStringLiteral("A"), "B", "2024-05-02T09:00:00.000Z");
    blank.reason = QString("");
    Store& s = openWith({running("A"), task("B", "2024-05-02T09:00:00.000Z"), task("C", "2024-05-02T07:00:00.000Z")},
                        {entry("e3", "A", "2024-05-02T10:00:00.000Z"),
                         closedEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z", 3600000),
                         closedEntry("e2", "B", "2024-05-02T09:00:00.000Z", "2024-05-02T10:00:00.000Z", 3600000),
                         closedEntry("late", "C", "2024-05-01T23:30:00.000Z", "2024-05-02T00:30:00.000Z", 3600000)},
                        {first, blank, switchLog("s3", QStringLiteral("B"), "A", "2024-05-02T10:00:00.000Z")});
    tick.setNow(clock.now());
    DayCardsModel& m = *view(s).cards();
    m.setActivityOpen("A", true);
    m.setActivityOpen("B", true);
    m.setActivityOpen("C", true);
    EXPECT_EQ(shown(section(m, "A", DayCardsModel::SwitchRowsRole)),
              QStringList({"1 8:00 AM-9:00 AM 1h 00m 00s, because standup ran long",
                           "2 10:00 AM-now 2h 00m 00s, from Task B, add reason, last"}));
    EXPECT_EQ(shown(section(m, "B", DayCardsModel::SwitchRowsRole)),
              QStringList({"1 9:00 AM-10:00 AM 1h 00m 00s, from Task A, add reason, last"}))
        << "an empty reason is none";
    EXPECT_EQ(shown(section(m, "C", DayCardsModel::SwitchRowsRole)), QStringList()) << "started the day before";

    s.days().setRange(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(ids(m).contains("C"));
    m.setActivityOpen("C", true);
    EXPECT_EQ(shown(section(m, "C", DayCardsModel::SwitchRowsRole)),
              QStringList({"1 11:30 PM-12:30 AM 1h 00m 00s, last"}));
}

// An open history follows the store in place: a row that stays keeps its place and
// takes its new values, a new entry comes in at its place; closed, the card has no
// history to draw.
TEST_F(DayCardsModelTest, AnOpenHistoryFollowsTheStoreInPlace)
{
    Store& s = openWith({running("A"), task("B", "2024-05-02T09:00:00.000Z")},
                        {closedEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z", 3600000),
                         entry("e2", "A", "2024-05-02T11:00:00.000Z")});
    DayCardsModel& m = *view(s).cards();
    m.setActivityOpen("A", true);
    QAbstractItemModel* history = section(m, "A", DayCardsModel::SwitchRowsRole);
    ASSERT_TRUE(history);
    QAbstractItemModelTester tester(history, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0, inserted = 0, removed = 0;
    QObject::connect(history, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(history, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(history, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    const QPersistentModelIndex running = history->index(1, 0);

    clock.advance(std::chrono::minutes(5));
    s.lifecycle().switchTo("B"); // A's entry ends
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(history), QStringList({"1 8:00 AM-9:00 AM 1h 00m 00s", "2 11:00 AM-12:05 PM 1h 05m 00s, last"}));
    EXPECT_EQ(running.row(), 1);

    clock.advance(std::chrono::minutes(5));
    s.lifecycle().switchTo("A"); // a third entry, opened by a switch from B
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(history), QStringList({"1 8:00 AM-9:00 AM 1h 00m 00s", "2 11:00 AM-12:05 PM 1h 05m 00s",
                                           "3 12:10 PM-now 0s, from Task B, add reason, last"}));
    EXPECT_EQ(running.row(), 1);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(resets, 0);

    m.setActivityOpen("A", false);
    EXPECT_EQ(section(m, "A", DayCardsModel::SwitchRowsRole), nullptr);
}

// A reason being typed is a role of its history row: a keystroke changes that row
// alone, and a history closed and made again finds the open editor and its draft.
TEST_F(DayCardsModelTest, AReasonBeingTypedIsItsRowsRoleAndOutlivesTheHistory)
{
    Store& s = openWith({running("A"), task("B", "2024-05-02T09:00:00.000Z")},
                        {closedEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z", 3600000),
                         entry("e2", "A", "2024-05-02T11:00:00.000Z")});
    DayView& v = view(s);
    DayCardsModel& m = *v.cards();
    clock.advance(std::chrono::minutes(5));
    s.lifecycle().switchTo("B");
    clock.advance(std::chrono::minutes(5));
    s.lifecycle().switchTo("A"); // a third entry of A, opened by a switch record
    QCoreApplication::processEvents();
    QVariantMap row = historyRow(m, "A", 2);
    const QString logId = row.value("logId").toString();
    ASSERT_FALSE(logId.isEmpty());
    EXPECT_FALSE(row.value("reasonEditing").toBool());
    EXPECT_EQ(row.value("reasonDraft").toString(), QString());

    QAbstractItemModel* history = section(m, "A", DayCardsModel::SwitchRowsRole);
    QList<int> changedRows;
    QObject::connect(
        history, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
            EXPECT_EQ(top, bottom);
            EXPECT_EQ(roles, (QList<int>{SwitchHistoryModel::ReasonEditingRole, SwitchHistoryModel::ReasonDraftRole}));
            changedRows << top.row();
        });
    v.setReasonEditing(logId, true);
    v.setReasonDraft(logId, QStringLiteral("N"));
    v.setReasonDraft(logId, QStringLiteral("Ne"));
    v.setReasonDraft(logId, QStringLiteral("Ne")); // the same text: no change
    EXPECT_EQ(changedRows, (QList<int>{2, 2, 2}));
    row = historyRow(m, "A", 2);
    EXPECT_TRUE(row.value("reasonEditing").toBool());
    EXPECT_EQ(row.value("reasonDraft").toString(), QStringLiteral("Ne"));
    EXPECT_FALSE(historyRow(m, "A", 1).value("reasonEditing").toBool()) << "another row";

    m.setActivityOpen("A", false);
    row = historyRow(m, "A", 2);
    EXPECT_TRUE(row.value("reasonEditing").toBool());
    EXPECT_EQ(row.value("reasonDraft").toString(), QStringLiteral("Ne"));

    v.setReasonEditing(logId, false);
    v.setReasonDraft(logId, QString());
    row = historyRow(m, "A", 2);
    EXPECT_FALSE(row.value("reasonEditing").toBool());
    EXPECT_EQ(row.value("reasonDraft").toString(), QString());
}

// Once a beat an open history redraws its running row's duration and nothing else.
TEST_F(DayCardsModelTest, ABeatRedrawsOnlyTheRunningRowOfAnOpenHistory)
{
    Store& s = openWith({running("A"), task("B", "2024-05-02T09:00:00.000Z")},
                        {closedEntry("e0", "B", "2024-05-02T07:00:00.000Z", "2024-05-02T07:30:00.000Z", 1800000),
                         closedEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T09:00:00.000Z", 3600000),
                         entry("e2", "A", "2024-05-02T11:59:00.000Z")});
    DayCardsModel& m = *view(s).cards();
    m.setActivityOpen("A", true);
    m.setActivityOpen("B", true);
    QList<std::tuple<QString, int, QList<int>>> changes;
    for (const char* id : {"A", "B"})
        QObject::connect(section(m, id, DayCardsModel::SwitchRowsRole), &QAbstractItemModel::dataChanged,
                         [&, id](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             EXPECT_EQ(from, to);
                             changes.append({QString::fromLatin1(id), from.row(), roles});
                         });
    tick.setNow(clock.now().addSecs(5));
    EXPECT_EQ(changes, (QList<std::tuple<QString, int, QList<int>>>{{"A", 1, {SwitchHistoryModel::DurationRole}}}));
    EXPECT_EQ(historyRow(m, "A", 1).value("duration"), "1m 05s");
}

// An open chain shows every task of the chain, oldest first, with its day, its
// total and its switches; the card's own task is the current one.
TEST_F(DayCardsModelTest, AnOpenChainShowsTheLinkedTasksAndFollowsTheStore)
{
    TaskModel b = task("B", "2024-05-02T09:00:00.000Z");
    b.previousTaskId = QStringLiteral("A");
    b.createdAt = QStringLiteral("2024-05-02T09:00:00.000Z");
    Store& s = openWith({task("A"), b, task("C", "2024-05-02T07:00:00.000Z")},
                        {closedEntry("e1", "A", "2024-05-02T08:00:00.000Z", "2024-05-02T08:20:00.000Z", 1200000),
                         closedEntry("e2", "B", "2024-05-02T09:00:00.000Z", "2024-05-02T09:45:00.000Z", 2700000)},
                        {switchLog("s1", std::nullopt, "A", "2024-05-02T08:00:00.000Z"),
                         switchLog("s2", QStringLiteral("A"), "B", "2024-05-02T09:00:00.000Z")});
    DayCardsModel& m = *view(s).cards();
    const auto chips = [&](const QString& id) {
        QStringList out;
        QAbstractItemModel* chain = section(m, id, DayCardsModel::ChainRole);
        for (int i = 0; chain && i < chain->rowCount(); ++i) {
            QStringList parts;
            for (const char* name : {"taskId", "day", "total", "switches"})
                parts << chain->index(i, 0).data(chain->roleNames().key(name)).toString();
            if (chain->index(i, 0).data(chain->roleNames().key("current")).toBool())
                parts << QStringLiteral("current");
            out << parts.join(QStringLiteral(" | "));
        }
        return out;
    };
    ASSERT_TRUE(m.index(int(ids(m).indexOf("B"))).data(DayCardsModel::HasHistoryRole).toBool());
    EXPECT_EQ(section(m, "B", DayCardsModel::ChainRole), nullptr) << "closed";
    m.setLogOpen("B", true);
    EXPECT_EQ(chips("B"),
              QStringList({"A | Apr 1 | 20m 00s | 2 switches", "B | May 2 | 45m 00s | 1 switch | current"}));

    clock.advance(std::chrono::minutes(1));
    s.lifecycle().switchTo("B");
    QCoreApplication::processEvents();
    EXPECT_EQ(chips("B"),
              QStringList({"A | Apr 1 | 20m 00s | 2 switches", "B | May 2 | 45m 00s | 2 switches | current"}));
}

// The live "ended" label shows the clock's seconds: it turns over on them, not a
// second after whenever the day was opened. The beat tells of the ended time
// alone: the started time and the rest stand.
TEST_F(DayCardsModelTest, TheLiveEndedLabelTurnsOverOnTheClocksWholeSeconds)
{
    Store& s = openWith({running("A")}, {entry("e1", "A", "2024-05-02T11:59:00.000Z")});
    clock.setNow(clock.now().addMSecs(300));
    DayBoundary& boundary = *view(s).boundary();
    ASSERT_TRUE(boundary.live());
    const QString before = boundary.endedTime();
    int changes = 0, others = 0;
    QObject::connect(&boundary, &DayBoundary::endedTimeChanged, [&] { ++changes; });
    QObject::connect(&boundary, &DayBoundary::changed, [&] { ++others; });
    clock.advance(std::chrono::milliseconds(699));
    EXPECT_EQ(changes, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(changes, 1);
    EXPECT_NE(boundary.endedTime(), before);
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(others, 0);
}

// Off screen the label schedules nothing; back on screen it shows the time at once
// and ticks again on the whole seconds.
TEST_F(DayCardsModelTest, TheLiveEndedLabelRestsOffScreenAndCatchesUpWhenBack)
{
    Store& s = openWith({running("A")}, {entry("e1", "A", "2024-05-02T11:59:00.000Z")});
    DayBoundary& boundary = *view(s).boundary();
    ASSERT_TRUE(boundary.ticking());
    int changes = 0;
    QObject::connect(&boundary, &DayBoundary::endedTimeChanged, [&] { ++changes; });
    boundary.setOnScreen(false);
    EXPECT_FALSE(boundary.ticking());
    const int pending = clock.pendingTimers();
    clock.advance(std::chrono::minutes(5));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(clock.pendingTimers(), pending);
    boundary.setOnScreen(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(boundary.endedTime(), DayBoundaryRules::boundaryTime(clock.now(), DayBoundaryRules::Edge::Ended,
                                                                   s.days().dateEntries(), clock.timeZone()));
    EXPECT_TRUE(boundary.ticking());
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(changes, 2);
}

} // namespace
