/*
 * Calls PullMerge::merge with small hand-made sets of local and server records and checks which
 * copies survive, in what order, and which task runs. Builder functions mark each record's origin
 * in a text field, describe turns a merged list into a short string, and run compares those
 * strings for one Case. The clock and the zone are passed in, so the results do not depend on the
 * machine's date. The tables take the rules in turn: queued operations, deletions, what a whole or
 * a ranged pull covers, and the single running task.
 */
#include "store/PullMerge.h"

#include "store/DateUtils.h"

#include <QStringList>
#include <gtest/gtest.h>

// Records in these tables are told apart by origin: a server copy has the title
// (or reason, or name) "srv", a local copy "loc". Outcomes are written as ids in
// order, each followed by "s" or "l" for the copy that survived and "!" when the
// task runs, e.g. "As! Bl".

// Readable failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QTimeZone utc = QTimeZone::utc();
// utc has to be constructed first, which the order of the two definitions ensures.
const qint64 now = *parseTimestampMs(u"2024-03-10T12:00:00.000Z", utc); // today is 2024-03-10

// createdAt is the same for both origins, so two copies of a task differ only in title unless a
// test says otherwise. The default updatedAt lies four hours before now, which makes an open task
// recent under the 167-hour rule.
TaskModel t(const char* id, bool server, const char* updatedAt = "2024-03-10T08:00:00.000Z",
            const char* status = "open", bool active = false)
{
    TaskModel m;
    m.id = QString::fromLatin1(id);
    m.title = server ? QStringLiteral("srv") : QStringLiteral("loc");
    m.status = QString::fromLatin1(status);
    m.isActive = active;
    m.createdAt = QStringLiteral("2024-01-01T00:00:00.000Z");
    m.updatedAt = QString::fromLatin1(updatedAt);
    return m;
}
TaskModel ts(const char* id, const char* updatedAt = "2024-03-10T08:00:00.000Z", const char* status = "open",
             bool active = false)
{
    return t(id, true, updatedAt, status, active);
}
TaskModel tl(const char* id, const char* updatedAt = "2024-03-10T08:00:00.000Z", const char* status = "open",
             bool active = false)
{
    return t(id, false, updatedAt, status, active);
}

// createdAt carries the origin and is then no timestamp. startedAt is passed on as it stands,
// which lets a test give text that does not parse.
TimeEntry e(const char* id, const char* taskId, const char* startedAt, bool server)
{
    TimeEntry x;
    x.id = QString::fromLatin1(id);
    x.taskId = QString::fromLatin1(taskId);
    x.startedAt = QString::fromLatin1(startedAt);
    x.createdAt = server ? QStringLiteral("srv") : QStringLiteral("loc");
    return x;
}
TimeEntry es(const char* id, const char* taskId, const char* startedAt = "2024-03-10T09:00:00.000Z")
{
    return e(id, taskId, startedAt, true);
}
// With the default start the entry lies on today, a day a whole pull covers, so one that the
// answer lacks is dropped unless its id is pending.
TimeEntry el(const char* id, const char* taskId, const char* startedAt = "2024-03-10T09:00:00.000Z")
{
    return e(id, taskId, startedAt, false);
}

// fromTaskId stays unset without from; one deletion case sets it to show that a record belongs to
// its toTaskId alone.
SwitchLog l(const char* id, const char* toTaskId, const char* switchedAt, bool server, const char* from = nullptr)
{
    SwitchLog x;
    x.id = QString::fromLatin1(id);
    if (from)
        x.fromTaskId = QString::fromLatin1(from);
    x.toTaskId = QString::fromLatin1(toTaskId);
    x.switchedAt = QString::fromLatin1(switchedAt);
    x.reason = server ? QStringLiteral("srv") : QStringLiteral("loc");
    x.source = QStringLiteral("voice");
    return x;
}
SwitchLog ls(const char* id, const char* toTaskId, const char* switchedAt = "2024-03-10T09:00:00.000Z",
             const char* from = nullptr)
{
    return l(id, toTaskId, switchedAt, true, from);
}
SwitchLog ll(const char* id, const char* toTaskId, const char* switchedAt = "2024-03-10T09:00:00.000Z",
             const char* from = nullptr)
{
    return l(id, toTaskId, switchedAt, false, from);
}

TagModel g(const char* id, bool server)
{
    return TagModel{QString::fromLatin1(id), server ? QStringLiteral("srv") : QStringLiteral("loc"), 0, {}, {}};
}

QString origin(const QString& marker)
{
    return marker == u"srv" ? QStringLiteral("s") : QStringLiteral("l");
}

// Keeps the list's order, so comparing the strings checks the order too: a running server copy of
// A before a local B gives "As! Bl".
QString describe(const QList<TaskModel>& tasks)
{
    QStringList out;
    for (const auto& x : tasks)
        out << x.id + origin(x.title) + (x.isActive ? QStringLiteral("!") : QString());
    return out.join(u' ');
}
QString describe(const QList<TimeEntry>& entries)
{
    QStringList out;
    for (const auto& x : entries)
        out << x.id + origin(x.createdAt);
    return out.join(u' ');
}
QString describe(const QList<SwitchLog>& logs)
{
    QStringList out;
    for (const auto& x : logs)
        out << x.id + origin(x.reason.value_or(QString()));
    return out.join(u' ');
}
QString describe(const QList<TagModel>& tags)
{
    QStringList out;
    for (const auto& x : tags)
        out << x.id + origin(x.name);
    return out.join(u' ');
}
// A QSet iterates in no fixed order, hence the sort.
QString describe(const QSet<QString>& ids)
{
    QStringList out(ids.begin(), ids.end());
    out.sort();
    return out.join(u' ');
}

// The last three expectations default to empty and run compares them regardless, so a case that
// leaves one out demands that nothing of that kind remains.
struct Case
{
    const char* name;
    RecordSet local;
    RecordSet server;
    // Ids of records with a queued operation; tasks, entries and switch records share this one
    // set.
    QSet<QString> pending;
    QSet<QString> deleted; // tombstones before the merge
    // Without a value the pull is a whole one.
    std::optional<DayRange> range;
    // expected
    const char* tasks;
    const char* entries = "";
    const char* logs = "";
    const char* tombstones = "";
};

void run(const Case& c)
{
    // Input takes its members in another order than Case: the tombstones come second, before the
    // server's records. deleted and pending have the same type, so swapping them would compile and
    // change the meaning.
    PullMerge::Input in{c.local, c.deleted, c.server, c.pending, c.range, now, utc};
    const auto r = PullMerge::merge(in);
    EXPECT_EQ(describe(r.merged.tasks), QString::fromLatin1(c.tasks)) << c.name;
    EXPECT_EQ(describe(r.merged.timeEntries), QString::fromLatin1(c.entries)) << c.name;
    EXPECT_EQ(describe(r.merged.switchLogs), QString::fromLatin1(c.logs)) << c.name;
    EXPECT_EQ(describe(r.deletedTaskIds), QString::fromLatin1(c.tombstones)) << c.name;
}

// Both end days belong to the range: starts at 2024-03-01T00:00:00 and 2024-03-07T23:59:59 fall
// inside.
const DayRange march1to7{QStringLiteral("2024-03-01"), QStringLiteral("2024-03-07")};

} // namespace

TEST(PullMergeTest, PendingOperationsKeepTheLocalVersion)
{
    // An id in pending works both ways: the local copy stays, and the server's copy with that id
    // is left out. "Bs Al" shows the order this gives, since A is skipped among the server's tasks
    // and added with the kept local ones. The protection is against replacement; an entry still
    // goes with its removed task, even when the entry's own id is pending.
    const Case cases[] = {
        {"a task moved to another project here keeps its local copy while its PATCH is queued",
         {{tl("A")}},
         {{ts("A"), ts("B")}},
         {"A"},
         {},
         {},
         "Bs Al"},
        {"the same task without a queued operation takes the server's copy",
         {{tl("A")}},
         {{ts("A"), ts("B")}},
         {},
         {},
         {},
         "As Bs"},
        {"a pending entry keeps its local copy; a server entry with a pending id is not taken",
         {{tl("A")}, {el("E1", "A"), el("E2", "A", "2024-03-09T09:00:00.000Z")}},
         {{ts("A")}, {es("E1", "A"), es("E2", "A")}},
         {"E1", "E2"},
         {},
         {},
         "As",
         "E1l E2l"},
        {"a pending entry of a removed task still goes",
         {{tl("A")}, {el("E1", "A")}},
         {{ts("A", "2024-03-10T08:00:00.000Z", "deleted")}},
         {"E1"},
         {},
         {},
         "",
         ""},
        {"a pending switch record stays, a server one with its id is not taken",
         {{tl("A")}, {}, {ll("S1", "A")}},
         {{ts("A")}, {}, {ls("S1", "A"), ls("S2", "A")}},
         {"S1"},
         {},
         {},
         "As",
         "",
         "S2s S1l"},
        {"a pending local record stays in a ranged pull even inside the range",
         {{tl("A")}, {el("E1", "A", "2024-03-03T09:00:00.000Z")}},
         {{ts("A")}},
         {"E1"},
         {},
         march1to7,
         "As",
         "E1l"},
    };
    for (const Case& c : cases)
        run(c);
}

// A removal by the server reaches past the days a pull covers: E1 of 1 March goes in a whole pull,
// and E1 of 9 March in one for 1 to 7 March. A pending task that the server marks deleted keeps
// only itself, not its entries and switch records.
TEST(PullMergeTest, Deletions)
{
    // A tombstone is judged by the queue and the answer together. With A's DELETE queued, the
    // server's live A is left out along with E1 and S1, and the tombstone stays. Without it, a
    // live A in the answer comes back and clears the tombstone; if the answer lacks A, the
    // tombstone stays.
    const Case cases[] = {
        {"deleted here with its DELETE queued: the server's live copy does not come back",
         {{tl("B")}},
         {{ts("A"), ts("B")}, {es("E1", "A")}, {ls("S1", "A")}},
         {"A"},
         {"A"},
         {},
         "Bs",
         "",
         "",
         "A"},
        {"deleted here, DELETE dropped by the outbox: the task comes back and the tombstone goes",
         {},
         {{ts("A")}, {es("E1", "A")}},
         {},
         {"A"},
         {},
         "As",
         "E1s",
         "",
         ""},
        {"deleted here, the server leaves it out: the tombstone stays",
         {},
         {{ts("B")}},
         {},
         {"A"},
         {},
         "Bs",
         "",
         "",
         "A"},
        {"the server marks a task deleted: it goes with every local and server entry and switch record",
         {{tl("A"), tl("B")},
          {el("E1", "A", "2024-03-01T09:00:00.000Z"), el("E2", "B", "2024-03-01T09:00:00.000Z")},
          {ll("S1", "A", "2024-03-01T09:00:00.000Z")}},
         {{ts("A", "2024-03-10T08:00:00.000Z", "deleted"), ts("B")}, {es("E3", "A")}, {ls("S2", "A")}},
         {},
         {},
         {},
         "Bs",
         "E2l"},
        {"a pending task the server marks deleted stays; its entries and switch records go",
         {{tl("A")}, {el("E1", "A", "2024-03-01T09:00:00.000Z")}, {ll("S1", "A", "2024-03-01T09:00:00.000Z")}},
         {{ts("A", "2024-03-10T08:00:00.000Z", "deleted")}, {es("E2", "A")}},
         {"A"},
         {},
         {},
         "Al"},
        {"the same in a ranged pull",
         {{tl("A")}, {el("E1", "A", "2024-03-09T09:00:00.000Z")}},
         {{ts("A", "2024-03-10T08:00:00.000Z", "deleted")}},
         {},
         {},
         march1to7,
         "",
         ""},
        {"a switch record from a removed task to a kept one stays: only toTaskId counts",
         {{tl("A"), tl("B")},
          {el("E1", "B", "2024-03-01T09:00:00.000Z")},
          {ll("S1", "B", "2024-03-01T09:00:00.000Z", "A")}},
         {{ts("A", "2024-03-10T08:00:00.000Z", "deleted"), ts("B")}},
         {},
         {},
         {},
         "Bs",
         "E1l",
         "S1l"},
    };
    for (const Case& c : cases)
        run(c);
}

// Of the tasks the answer lacks, an open one changed within the last 167 hours goes outright; an
// older or a done one stays only while a local entry refers to it. A pending task is exempt.
TEST(PullMergeTest, WholePullDropsWhatItCovers)
{
    // now is 2024-03-10T12:00Z; 167 hours earlier is 2024-03-03T13:00:00Z.
    const char* old = "2024-03-01T09:00:00.000Z"; // an entry on a day the whole pull does not cover
    // The cutoff is compared as an instant. 14:00 at +01:00 is 13:00Z, exactly 167 hours before
    // now, and counts as recent; 13:59:59.999 at +01:00 is 12:59:59.999Z and does not, although
    // "13:59" sorts after "13:00". Entries and switch records of a kept task that the answer lacks
    // go only if they fall on today, 10 March; for a start that does not parse, the first ten
    // characters name the day.
    const Case cases[] = {
        {"an open task changed 100 h ago that the answer lacks goes with its entries",
         {{tl("A", "2024-03-06T08:00:00.000Z")}, {el("E1", "A", old)}, {ll("S1", "A", old)}},
         {},
         {},
         {},
         {},
         ""},
        {"the same task changed 200 h ago stays while a local entry refers to it",
         {{tl("A", "2024-03-02T04:00:00.000Z")}, {el("E1", "A", old)}},
         {},
         {},
         {},
         {},
         "Al",
         "E1l"},
        {"changed 200 h ago without entries: nothing refers to it, it goes",
         {{tl("A", "2024-03-02T04:00:00.000Z")}},
         {},
         {},
         {},
         {},
         ""},
        {"a done task without local entries goes", {{tl("A", "2024-03-02T04:00:00.000Z", "done")}}, {}, {}, {}, {}, ""},
        {"a done task changed recently stays with its entry: the 167-hour rule is for open tasks",
         {{tl("A", "2024-03-09T04:00:00.000Z", "done")}, {el("E1", "A", old)}},
         {},
         {},
         {},
         {},
         "Al",
         "E1l"},
        {"exactly 167 h, written with an offset, counts as recent",
         {{tl("A", "2024-03-03T14:00:00+01:00")}, {el("E1", "A", old)}},
         {},
         {},
         {},
         {},
         ""},
        {"a millisecond earlier does not, though its text sorts after the cutoff",
         {{tl("A", "2024-03-03T13:59:59.999+01:00")}, {el("E1", "A", old)}},
         {},
         {},
         {},
         {},
         "Al",
         "E1l"},
        {"a pending recent task stays", {{tl("A", "2024-03-09T04:00:00.000Z")}}, {}, {"A"}, {}, {}, "Al"},
        {"of two local entries absent from the answer, yesterday's stays, today's goes",
         {{tl("A")},
          {el("E1", "A", "2024-03-09T09:00:00.000Z"), el("E2", "A", "2024-03-10T09:00:00.000Z")},
          {ll("S1", "A", "2024-03-09T09:00:00.000Z"), ll("S2", "A", "2024-03-10T09:00:00.000Z")}},
         {{ts("A")}},
         {},
         {},
         {},
         "As",
         "E1l",
         "S1l"},
        {"a local entry the server also sent is replaced by its copy",
         {{tl("A")}, {el("E1", "A", old)}},
         {{ts("A")}, {es("E1", "A", old)}},
         {},
         {},
         {},
         "As",
         "E1s"},
        {"an unreadable start counts by its first ten characters: today's goes",
         {{tl("A")}, {el("E1", "A", "2024-03-10 late"), el("E2", "A", "2024-03-09 late")}},
         {{ts("A")}},
         {},
         {},
         {},
         "As",
         "E2l"},
        {"a server entry whose task is not among the merged tasks is not taken",
         {},
         {{ts("A")}, {es("E1", "A"), es("E2", "X")}, {ls("S1", "X")}},
         {},
         {},
         {},
         "As",
         "E1s"},
        {"a server entry of a pending local task is taken",
         {{tl("A")}},
         {{ts("A")}, {es("E1", "A")}},
         {"A"},
         {},
         {},
         "Al",
         "E1s"},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(PullMergeTest, RangedPullDropsOnlyItsDays)
{
    // In the first case A changed 28 hours before now and would go in a whole pull; here it stays.
    // S1, at 23:59:59 on 7 March, goes, and S2, one second before 1 March begins, stays. A server
    // entry is taken even when its task X is not among the merged ones, which a whole pull
    // refuses.
    const Case cases[] = {
        {"a local task the answer lacks stays: the 167-hour rule does not apply",
         {{tl("A", "2024-03-09T08:00:00.000Z")}},
         {},
         {},
         {},
         march1to7,
         "Al"},
        {"a local entry of 3 March goes, one of 8 March stays, one of 1 March (an end day) goes",
         {{tl("A")},
          {el("E1", "A", "2024-03-03T09:00:00.000Z"), el("E2", "A", "2024-03-08T09:00:00.000Z"),
           el("E3", "A", "2024-03-01T00:00:00.000Z")},
          {ll("S1", "A", "2024-03-07T23:59:59.000Z"), ll("S2", "A", "2024-02-29T23:59:59.000Z")}},
         {{ts("A")}},
         {},
         {},
         march1to7,
         "As",
         "E2l",
         "S2l"},
        {"every server entry is taken, whatever its task",
         {},
         {{}, {es("E1", "X")}, {ls("S1", "X")}},
         {},
         {},
         march1to7,
         "",
         "E1s",
         "S1s"},
    };
    for (const Case& c : cases)
        run(c);
}

// C is in both lists and not pending, so the server's copy is used, in the server's position. L1
// was last changed 220 hours before now and stays through its entry E1; L2 is recent and stays
// only because it is pending.
TEST(PullMergeTest, OrderOfTheMergedTasks)
{
    // Server tasks without queued operations first in the answer's order, then the kept local tasks in theirs.
    run({"order",
         {{tl("L1", "2024-03-01T08:00:00.000Z"), tl("C"), tl("L2")},
          {el("E1", "L1", "2024-03-01T09:00:00.000Z"), el("E2", "L2", "2024-03-01T09:00:00.000Z")}},
         {{ts("S2"), ts("C"), ts("S1")}},
         {"L2"},
         {},
         {},
         "S2s Cs S1s L1l L2l",
         "E1l E2l"});
}

TEST(PullMergeTest, AtMostOneTaskRuns)
{
    // When several tasks run, a pending one wins, then the later instant of updatedAt, then the
    // earlier position. 09:30 at +02:00 is 07:30Z, so B at 08:00Z is later even though A's text
    // sorts after it. The pending B wins with an updatedAt nine days older than A's.
    const Case cases[] = {
        {"neither pending: the later updatedAt runs",
         {},
         {{ts("A", "2024-03-10T08:00:00.000Z", "open", true), ts("B", "2024-03-10T09:00:00.000Z", "open", true)}},
         {},
         {},
         {},
         "As Bs!"},
        {"the later instant wins even when its text sorts first",
         {},
         {{ts("A", "2024-03-10T09:30:00+02:00", "open", true), ts("B", "2024-03-10T08:00:00Z", "open", true)}},
         {},
         {},
         {},
         "As Bs!"},
        {"equal updatedAt: the earlier in order runs",
         {},
         {{ts("A", "2024-03-10T08:00:00.000Z", "open", true), ts("B", "2024-03-10T08:00:00.000Z", "open", true)}},
         {},
         {},
         {},
         "As! Bs"},
        {"a pending one runs whatever its updatedAt",
         {{tl("B", "2024-03-01T08:00:00.000Z", "open", true)}},
         {{ts("A", "2024-03-10T08:00:00.000Z", "open", true)}},
         {"B"},
         {},
         {},
         "As Bl!"},
        {"one running task is left alone",
         {},
         {{ts("A", "2024-03-10T08:00:00.000Z", "open", true), ts("B")}},
         {},
         {},
         {},
         "As! Bs"},
    };
    for (const Case& c : cases)
        run(c);

    // Only isActive changes on the stopped one.
    PullMerge::Input in;
    in.server.tasks = {ts("A", "2024-03-10T08:00:00.000Z", "open", true),
                       ts("B", "2024-03-10T09:00:00.000Z", "open", true)};
    in.nowMs = now;
    in.zone = utc;
    const auto r = PullMerge::merge(in);
    // The whole record is compared, so the stopped task must also keep its old updatedAt.
    TaskModel expected = in.server.tasks[0];
    expected.isActive = false;
    EXPECT_EQ(r.merged.tasks[0], expected);
    EXPECT_EQ(r.stoppedTaskIds, QStringList{"A"}) << "its open entries are the store's to close";
}

TEST(PullMergeTest, Projects)
{
    // The range has no bearing on projects: a whole and a ranged pull must give the same list.
    for (const auto& range : {std::optional<DayRange>{}, std::optional<DayRange>{march1to7}}) {
        PullMerge::Input in;
        in.local.tags = {g("L1", false), g("P", false), g("L2", false)};
        in.server.tags = {g("S1", true), g("P", true), g("Q", true)};
        in.pending = {"P", "Q", "L2"};
        in.range = range;
        in.nowMs = now;
        in.zone = utc;
        // S1 comes from the server. P is pending and keeps its local copy; Q is pending without a
        // local copy, so the server's is left out and nothing remains of it. L1 is neither pending
        // nor in the answer and goes, while L2 stays because it is pending.
        EXPECT_EQ(describe(PullMerge::merge(in).merged.tags), u"S1s Pl L2l");
    }
}

TEST(PullMergeTest, TodayIsTheLocalDayOfTheZone)
{
    // 03:00 UTC on 10 March is still 9 March in New York: today's entries are the 9th's there.
    const QTimeZone newYork("America/New_York");
    PullMerge::Input in;
    in.local.tasks = {tl("A")};
    // The starts are read in the same zone as now. E1 at 01:00Z is 20:00 on 9 March in New York,
    // which is today there, and goes; E2 at 04:00Z is 23:00 on 8 March and stays.
    in.local.timeEntries = {el("E1", "A", "2024-03-10T01:00:00.000Z"), el("E2", "A", "2024-03-09T04:00:00.000Z")};
    in.server.tasks = {ts("A")};
    in.nowMs = *parseTimestampMs(u"2024-03-10T03:00:00.000Z", utc);
    in.zone = newYork;
    EXPECT_EQ(describe(PullMerge::merge(in).merged.timeEntries), u"E2l");
}
