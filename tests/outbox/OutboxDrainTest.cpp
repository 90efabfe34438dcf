/*
 * Drives the sending side of the outbox against a fake backend and a clock that the tests move by
 * hand. A test queues changes through the sync service or directly on the box, lets a pass run and
 * compares what the server received with what is still queued, stored or reported as dropped. An
 * unpaused queue starts to send as soon as a change is queued, so tests that need several
 * operations in one pass, or a script for the first one, pause it first. Requests without a
 * scripted answer get the backend's normal one.
 */
#include "DrainFixture.h"
#include "platform/SettingsKeys.h"
#include "support/LogCapture.h"
#include "support/PushBodies.h"

#include "platform/SystemEvents.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>

using namespace std::chrono_literals;
using Reply = FakeBackend::Reply;

namespace {

// With a tagId the created task names a project, the case in which a 400 earns a second send
// without it.
TaskModel task(const QString& id, std::optional<QString> tagId = std::nullopt)
{
    TaskModel t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.status = QStringLiteral("open");
    t.createdAt = t.updatedAt = QStringLiteral("2025-03-04T09:00:00.000Z");
    t.tagId = std::move(tagId);
    return t;
}

// The entry names its task only through taskId, and that link is enough to make it a dependent of
// the task's create.
TimeEntry entry(const QString& id, const QString& taskId)
{
    return TimeEntry{id, taskId, "2025-03-04T09:00:00.000Z", std::nullopt, std::nullopt, "2025-03-04T09:00:00.000Z"};
}

// One list comparison then checks the number, the order and the targets of the requests together.
// Bodies are left out, so creates of the same kind look alike here.
QStringList lines(const QList<FakeBackend::Request>& requests)
{
    QStringList out;
    for (const auto& r : requests)
        out << QString::fromUtf8(r.method + ' ' + r.target);
    return out;
}

// Gives method and path, such as "POST /tasks", rather than entity ids. Two task creates therefore
// look the same, and a test that must tell them apart also checks entityId or the request body.
QStringList entityIds(const QList<SyncOutbox::Op>& ops)
{
    QStringList out;
    for (const auto& op : ops)
        out << op.method + ' ' + op.path;
    return out;
}

} // namespace

// The tests keep their suite's name, which is also the class they test.
namespace suite {

using OutboxDrain = DrainFixture;

// An operation goes out only once the commit that stored it is on the disk: while
// its flush is held back the pass waits, and the moment the flush is done the
// operation is sent, with no tick of the clock.
TEST_F(OutboxDrain, SendsAnOperationOnlyOnceItsCommitIsOnTheDisk)
{
    SyncOutbox& box = makeDrainingOutbox();
    // Puts earlier commits on the disk first, so that the commit made by createTask is the one the
    // held flush concerns.
    ASSERT_TRUE(defaults->flushToDisk());
    defaults->holdFlushes(true);
    // A failing ASSERT returns from the test at once, and the guard still lets the flushes go
    // then. When the test runs through, the release is simply called a second time.
    auto letGo = qScopeGuard([&] { defaults->holdFlushes(false); });
    sync->createTask(task("T1"));                // a flushed queue starts its send right here
    EXPECT_EQ(storedIds(signedOut()).size(), 1); // committed, not yet flushed
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.drain().isDraining());
    EXPECT_EQ(network.started(), 0);

    const QDateTime before = clock.now();
    defaults->holdFlushes(false);
    // This wait has to process events without moving the clock, because the check of clock.now()
    // below proves that the end of the flush, and no timer, started the send.
    ASSERT_TRUE(processEventsUntil([&] { return !pushes().isEmpty(); }));
    EXPECT_EQ(lines(pushes()), QStringList{"POST /tasks"});
    EXPECT_EQ(clock.now(), before);
    ASSERT_TRUE(drained());
    EXPECT_EQ(box.pendingCount(), 0);
}

TEST_F(OutboxDrain, SendsTheQueueInOrderInOnePassThenEndsTheQuietWindow)
{
    SyncOutbox& box = makeDrainingOutbox();
    // The spy is connected before the pass so that it also counts a release that comes too early.
    QSignalSpy released(suppression.get(), &SuppressionWindow::missedChangeReleased);
    box.drain().setPaused(true);
    sync->createTask(task("T1"));
    sync->updateTask(task("T1"), TaskField::Title);
    sync->deleteTask("T1");
    EXPECT_EQ(storedIds(signedOut()).size(), 3);
    EXPECT_TRUE(suppression->admit()) << "nothing sent yet, nothing held back";

    box.drain().setPaused(false);
    EXPECT_TRUE(suppression->isSuppressed()); // before the first send
    // The refused admit() is also the missed change whose release the spy counts once the window
    // has ended.
    EXPECT_FALSE(suppression->admit());       // a change signal during the pass is held back
    ASSERT_TRUE(drained());

    EXPECT_EQ(lines(pushes()), (QStringList{"POST /tasks", "PATCH /tasks/T1", "DELETE /tasks/T1"}));
    const auto sent = pushes();
    for (const auto& r : sent) {
        EXPECT_EQ(r.header("authorization").value_or(""), "Bearer " + token.toUtf8());
        EXPECT_EQ(r.header("x-client").value_or(""), "macos");
    }
    EXPECT_EQ(sent[0].header("content-type").value_or(""), "application/json");
    // A DELETE is queued with no body, so it must not announce a content type either.
    EXPECT_FALSE(sent[2].hasHeader("content-type"));
    EXPECT_TRUE(sent[2].body.isEmpty());
    EXPECT_EQ(backend.record("ada@example.com", "tasks", "T1")->value("status").toString(), "deleted");

    EXPECT_TRUE(rawRows(signedOut()).isEmpty());
    EXPECT_EQ(box.pendingCount(), 0);
    // The quiet window runs for 3 s from the end of the pass. After 2999 ms the missed change is
    // still held, and the next millisecond releases it.
    EXPECT_EQ(suppression->suppressUntil(), clock.now().addSecs(3));
    clock.advance(2999ms);
    EXPECT_EQ(released.count(), 0);
    clock.advance(1ms);
    EXPECT_EQ(released.count(), 1);
    EXPECT_FALSE(suppression->isSuppressed());
}

TEST_F(OutboxDrain, OfflineParksWithGrowingWaitsAndANewChangeSendsAtOnce)
{
    // Listening briefly and closing again yields a local port that refuses connections. The URL
    // has to be https: a plain http one parks with the same reason but never starts a request, so
    // the retries could not be counted.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    ctx.baseUrl = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close(); // nothing listens there any more

    SyncOutbox& box = makeDrainingOutbox();
    sync->createTask(task("T1"));
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(box.drain().status().parkedReason(), ::OutboxDrain::offlineReason);

    // each pass: three attempts with back-offs of 375 and 750 ms (jitter at its low end), then the park
    const QList<qint64> waits{5000, 10000, 20000, 40000, 60000, 60000};
    // The waits double from 5 s and stop growing at 60 s; the repeated last value shows that the
    // limit holds.
    for (qsizetype i = 0; i < waits.size(); ++i) {
        const QDateTime parkedAt = clock.now();
        const int before = network.started();
        clock.advance(std::chrono::milliseconds(waits[i] - 1));
        settle();
        EXPECT_EQ(network.started(), before) << "no retry before the wait of " << waits[i];
        clock.advance(1ms);
        settle();
        EXPECT_EQ(network.started(), before + 1) << "retry after " << waits[i];
        ASSERT_TRUE(passEnded());
        // In the first round this is 5000 + 375 + 750 = 6125 ms: the wait itself, then the two
        // back-offs between the three attempts of the pass it started. The third failure parks the
        // queue again.
        EXPECT_EQ(parkedAt.msecsTo(clock.now()), waits[i] + 375 + 750);
    }
    // a new change during the wait sends at once and parks for the next wait, not 5 s
    clock.advance(10s);
    int before = network.started();
    sync->deleteTask("T2");
    settle();
    EXPECT_EQ(network.started(), before + 1);
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(box.pendingCount(), 2);
    before = network.started();
    // Also shows that the earlier retry timer is gone. It was due 50 s after the new change, which
    // falls inside these 59999 ms, and would have started a request too soon.
    clock.advance(59999ms);
    settle();
    EXPECT_EQ(network.started(), before);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(network.started(), before + 1);
}

TEST_F(OutboxDrain, InsecureOrMissingBaseUrlParksAndSendsNothing)
{
    for (const QString& base : {QString(), QStringLiteral("http://127.0.0.1:%1").arg(backend.port())}) {
        ctx.baseUrl = base;
        SyncOutbox& box = makeDrainingOutbox();
        sync->createTask(task("T1"));
        ASSERT_TRUE(passEnded());
        EXPECT_EQ(box.drain().status().parkedReason(), ::OutboxDrain::offlineReason) << base.toStdString();
        EXPECT_EQ(box.pendingCount(), 1);
        // Without this the stored task would be loaded by the outbox of the second round, and
        // pendingCount() would be 2 there.
        box.clear();
    }
    // Zero started requests means that the base URL is judged before the network is used, not that
    // a connection was tried and failed.
    EXPECT_EQ(network.started(), 0);
    EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(OutboxDrain, WithoutATokenAPassEndsQuietly)
{
    tokens->keychainDelete(TokenStore::tokenAccount);
    SyncOutbox& box = makeDrainingOutbox();
    sync->createTask(task("T1"));
    ASSERT_TRUE(passEnded());
    // Unlike an unreachable server, a missing token does not park the queue; the operation just
    // stays where it is.
    EXPECT_FALSE(box.drain().status().parkedReason());
    EXPECT_EQ(box.pendingCount(), 1);
    EXPECT_EQ(network.started(), 0);
    EXPECT_EQ(clock.pendingTimers(), 1); // only the end of the quiet window, no retry
}

TEST_F(OutboxDrain, AnswerTable)
{
    // Each row gives a queue, the answers for its first operation and the state expected after one
    // pass. The rejection is what lastRejection() holds at the end, so it is empty both when
    // nothing was refused and when a later success cleared the message.
    struct Case
    {
        const char* name;
        std::function<void(SyncService&)> queue;
        // The list may be shorter than the number of requests. With a single 400, the second send
        // of the task gets the backend's normal answer and succeeds.
        QList<Reply> replies;   // for the first operation's requests
        QStringList sent;       // every push that reached the server
        QStringList left;       // what stays queued
        QStringList droppedOps; // told to onOpDropped, in order
        std::optional<QString> rejection;
    };
    const Case cases[] = {
        {"DELETE answered 404 is done",
         [](SyncService& s) { s.deleteTag("G9"); },
         {Reply::error(404, "gone")},
         {"DELETE /tags/G9"},
         {},
         {},
         std::nullopt},
        {"task with a project answered 400 goes again without it",
         [](SyncService& s) { s.createTask(task("T1", "G1")); },
         {Reply::error(400, "no such project")},
         {"POST /tasks", "POST /tasks"},
         {},
         {},
         std::nullopt},
        {"a second 400 drops it",
         [](SyncService& s) { s.createTask(task("T1", "G1")); },
         {Reply::error(400, "bad"), Reply::error(400, "bad")},
         {"POST /tasks", "POST /tasks"},
         {},
         {"POST /tasks"},
         ::OutboxDrain::rejectedMessage},
        {"task update without a project key answered 400 is dropped at once",
         [](SyncService& s) { s.updateTask(task("T1"), TaskField::Title); },
         {Reply::error(400, "bad")},
         {"PATCH /tasks/T1"},
         {},
         {"PATCH /tasks/T1"},
         ::OutboxDrain::rejectedMessage},
        {"409 to a PATCH drops only it",
         [](SyncService& s) {
             // The second change is there to succeed after the refusal. It shows that the pass
             // goes on past a 409 and that the success removes the message again.
             s.updateTask(task("T1"), TaskField::Title);
             s.updateSwitchLogReason("S1", "meeting");
         },
         {Reply::error(409, "conflict")},
         {"PATCH /tasks/T1", "PATCH /switch-logs/S1"},
         {},
         {"PATCH /tasks/T1"},
         std::nullopt /* the next success clears the message */},
        {"409 to a create is delivered",
         [](SyncService& s) { s.createTask(task("T1")); },
         {Reply::error(409, "exists")},
         {"POST /tasks"},
         {},
         {},
         std::nullopt},
        {"401 keeps the operation",
         [](SyncService& s) { s.createTask(task("T1")); },
         {Reply::error(401, "expired")},
         {"POST /tasks"},
         {"POST /tasks"},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        // The switch-log PATCH in the 409 case has no scripted answer, so the record it changes
        // has to exist for it to succeed.
        backend.putRecord("ada@example.com", "switchLogs", QJsonObject{{"id", "S1"}});
        dropped.clear();
        // A 401 takes the token away, so it is set afresh for each row and the rows do not depend
        // on their order.
        setToken(token);
        SyncOutbox& box = makeDrainingOutbox();
        // Paused, the first operation can still be read from the queue, and its answers are in
        // place before it is sent.
        box.drain().setPaused(true);
        c.queue(*sync);
        const QString first = box.ops().first().method;
        const QString firstPath = box.ops().first().path;
        // The path argument is a regular expression, hence the escape; the script then matches
        // this one path literally.
        backend.script(first.toLatin1(), QRegularExpression::escape(firstPath), c.replies);
        box.drain().setPaused(false);
        ASSERT_TRUE(passEnded());
        EXPECT_EQ(lines(pushes()), c.sent);
        EXPECT_EQ(entityIds(box.ops()), c.left);
        EXPECT_EQ(entityIds(dropped), c.droppedOps);
        EXPECT_EQ(box.drain().status().lastRejection(), c.rejection);
        // None of these answers parks the queue, not even the 401 that leaves its operation in it.
        EXPECT_FALSE(box.drain().status().parkedReason());
        box.clear();
    }
}

TEST_F(OutboxDrain, TaskRetriedWithoutItsProjectIsStoredThatWay)
{
    SyncOutbox& box = makeDrainingOutbox();
    backend.script("POST", "/tasks", {Reply::error(400, "no such project")});
    sync->createTask(task("T1", "G1"));
    ASSERT_TRUE(drained());
    const auto sent = backend.requests("POST", "/tasks");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].json().value("tagId").toString(), "G1");
    // QJsonValue::isNull() is true for an explicit null and false for an absent key. The second
    // send therefore has to carry tagId as null, not leave it out.
    EXPECT_TRUE(sent[1].json().value("tagId").isNull());
    EXPECT_TRUE(backend.record("ada@example.com", "tasks", "T1")->value("tagId").isNull());
    EXPECT_FALSE(box.drain().status().lastRejection());
}

// The first send landed but its answer was lost; the retry meets the record it made.
TEST_F(OutboxDrain, CreateAnsweredConflictKeepsTheRecordAndItsFollowers)
{
    SyncOutbox& box = makeDrainingOutbox();
    box.drain().setPaused(true);
    sync->createTask(task("T1"));
    sync->updateTask(task("T1"), TaskField::Title);
    // Stands for the record that the first send created, so that the PATCH behind the create finds
    // a T1 to change.
    backend.putRecord("ada@example.com", "tasks", QJsonObject{{"id", "T1"}, {"title", "Old"}});
    backend.script("POST", "/tasks", {Reply::error(409, "id exists")});
    box.drain().setPaused(false);
    ASSERT_TRUE(drained());

    EXPECT_EQ(lines(pushes()), (QStringList{"POST /tasks", "PATCH /tasks/T1"}));
    // Had the 409 counted as a refusal, the PATCH would have been dropped as a dependent of the
    // create.
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_FALSE(box.drain().status().lastRejection());
    EXPECT_TRUE(backend.record("ada@example.com", "tasks", "T1"));
}

TEST_F(OutboxDrain, RefusedCreateTakesItsDependentsAlong)
{
    SyncOutbox& box = makeDrainingOutbox();
    QStringList messages;
    QObject::connect(&box.drain().status(), &OutboxStatus::lastRejectionChanged,
                     [&] { messages << box.drain().status().lastRejectionText(); });
    box.drain().setPaused(true);
    sync->createTask(task("T1"));
    sync->updateTask(task("T1"), TaskField::Title);
    sync->createTimeEntry(entry("E1", "T1"));
    // This operation names E1 and not T1. It is dropped because the create of E1 is dropped, so
    // dependents are followed through more than one step.
    box.enqueue("DELETE", "/time-entries/E1", std::nullopt, "E1");
    sync->createTask(task("T2")); // unrelated: still sent
    backend.script("POST", "/tasks", {Reply::error(422, "invalid")});
    box.drain().setPaused(false);
    ASSERT_TRUE(drained());

    EXPECT_EQ(lines(pushes()), (QStringList{"POST /tasks", "POST /tasks"}));
    // The dependents are reported first, in queue order, and the refused create comes last.
    EXPECT_EQ(entityIds(dropped),
              (QStringList{"PATCH /tasks/T1", "POST /time-entries", "DELETE /time-entries/E1", "POST /tasks"}));
    // T1 and T2 both read "POST /tasks" in the list above, so the entity id settles which create
    // was dropped.
    EXPECT_EQ(dropped.last().entityId, "T1");
    EXPECT_TRUE(backend.record("ada@example.com", "tasks", "T2"));
    EXPECT_EQ(messages,
              (QStringList{::OutboxDrain::rejectedMessage, QString()})); // shown, then cleared by T2's success
}

// What is filed under a refused project is sent as it is; what names the project
// otherwise goes with it.
TEST_F(OutboxDrain, ARefusedProjectTakesAlongOnlyWhatNamesItOtherwise)
{
    SyncOutbox& box = makeDrainingOutbox();
    box.drain().setPaused(true);
    box.enqueue("POST", "/tags", PushBodies::tag(QStringLiteral("G1"), QStringLiteral("Refused")), "G1");
    sync->createTask(task("T1", QStringLiteral("G1")));
    sync->updateTask(task("T1", QStringLiteral("G1")), TaskField::TagId);
    box.enqueue("POST", "/dictionaries", QJsonObject{{"id", "K1"}, {"term", "shard"}, {"hint", ""}, {"tagId", "G1"}},
                "K1");
    // The project's id stands in the path here, so this change has no meaning without the project
    // and is dropped.
    box.enqueue("PATCH", "/tags/G1", QJsonObject{{"name", "Renamed"}}, "G1");
    // Apart from its id, this entry differs from K1 only in its term, which equals the project's
    // id. A match outside tagId counts as naming the project, so K2 is dropped while K1 is sent.
    box.enqueue("POST", "/dictionaries", QJsonObject{{"id", "K2"}, {"term", "G1"}, {"hint", ""}, {"tagId", "G1"}},
                "K2");
    backend.script("POST", "/tags", {Reply::error(422, "invalid")});
    box.drain().setPaused(false);
    ASSERT_TRUE(drained());

    EXPECT_EQ(lines(pushes()), (QStringList{"POST /tags", "POST /tasks", "PATCH /tasks/T1", "POST /dictionaries"}));
    EXPECT_EQ(entityIds(dropped), (QStringList{"PATCH /tags/G1", "POST /dictionaries", "POST /tags"}));
    EXPECT_EQ(backend.record("ada@example.com", "tasks", "T1")->value("tagId").toString(), "G1");
    EXPECT_EQ(backend.record("ada@example.com", "dictionaries", "K1")->value("tagId").toString(), "G1");
    EXPECT_FALSE(backend.record("ada@example.com", "dictionaries", "K2"));
}

TEST_F(OutboxDrain, UnauthorizedRunsTheSessionExpiryWithTheSentToken)
{
    QStringList posted;
    QObject::connect(&notifications, &NotificationCenter::posted, [&](const QString& name) { posted << name; });
    SyncOutbox& box = makeDrainingOutbox();
    backend.script("POST", "/tasks", {Reply::error(401, "expired")});
    sync->createTask(task("T1"));
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(box.pendingCount(), 1);
    // The handler is given the token that the refused request carried, and it is called once.
    EXPECT_EQ(unauthorized, QStringList{token});
    EXPECT_FALSE(box.drain().status().parkedReason());
    EXPECT_FALSE(tokens->currentAuthToken());
    // Lets pending events run before the notifications are compared. Their order is part of the
    // check: the expiry comes before the change of the sign-in state.
    settle();
    EXPECT_EQ(posted, (QStringList{NotificationCenter::SessionExpired, NotificationCenter::AuthStateChanged}));

    // signed in again: the same operation goes
    setToken(token);
    // The 401 left the operation in the queue and its script is used up, so with a token present a
    // kick is enough to deliver it.
    box.drain().kick();
    ASSERT_TRUE(drained());
    EXPECT_EQ(backend.requests("POST", "/tasks").size(), 2);
}

namespace {

// Builds an operation with a chosen id for tests that write rows before an outbox exists. The
// failure fields keep their defaults unless the test sets them.
SyncOutbox::Op storedOp(const QString& id, const QString& method, const QString& path, const QByteArray& body,
                        const QString& entityId)
{
    SyncOutbox::Op op;
    op.id = id;
    op.method = method;
    op.path = path;
    op.body = body;
    op.entityId = entityId;
    op.createdAt = "2025-03-02T09:00:00.000Z";
    return op;
}

} // namespace

TEST_F(OutboxDrain, ServerErrorsForMoreThanADaySkipTheOperation)
{
    // read from its rows: an operation that has met server errors since two days ago
    SyncOutbox::Op stale = storedOp("OP1", "PATCH", "/tasks/T1", R"({"updatedAt":"2025-03-04T09:00:00.000Z"})", "T1");
    stale.serverFailures = 900;
    stale.serverFailingSince = clock.now().addDays(-2);
    const SyncOutbox::Op next = storedOp("OP2", "POST", "/tags", PushBodies::text(PushBodies::tag("G1", "x")), "G1");
    // The rows have to be stored before the outbox is made, since it loads its queue from them.
    store(signedOut(), {stale, next});

    SyncOutbox& box = makeDrainingOutbox();
    // Three answers cover the three attempts of one pass; the skip is decided after the last of
    // them.
    backend.script("PATCH", "/tasks/T1",
                   {Reply::error(503, "down"), Reply::error(503, "down"), Reply::error(503, "down")});
    // A success would clear the message. Holding this answer back keeps the skip message in place
    // for the check below.
    backend.script("POST", "/tags", {Reply::stall(200)});
    box.drain().kick();
    // the stale one is skipped without an undo, and the next one is on its way
    ASSERT_TRUE(runUntil([&] { return backend.stalledCount() == 1; }));
    EXPECT_EQ(box.drain().status().lastRejection(), ::OutboxDrain::skippedMessage);
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_FALSE(box.drain().status().parkedReason());
    EXPECT_EQ(entityIds(box.ops()), (QStringList{"POST /tags"}));
    EXPECT_EQ(lines(pushes()), (QStringList{"PATCH /tasks/T1", "PATCH /tasks/T1", "PATCH /tasks/T1", "POST /tags"}));
}

TEST_F(OutboxDrain, SuccessResetsTheFailuresOfTheNewHead)
{
    SyncOutbox::Op first = storedOp("OP1", "POST", "/tags", PushBodies::text(PushBodies::tag("G1", "x")), "G1");
    SyncOutbox::Op second = storedOp("OP2", "POST", "/tags", PushBodies::text(PushBodies::tag("G2", "y")), "G2");
    second.serverFailures = 3; // from an earlier run of failures
    second.serverFailingSince = clock.now().addSecs(-60);
    store(signedOut(), {first, second});

    SyncOutbox& box = makeDrainingOutbox();
    // The held second answer freezes the queue just after the first success, with OP2 at its head
    // and not yet removed.
    backend.script("POST", "/tags", {Reply::json(200), Reply::stall(200)});
    // Empties the record of row changes, so that the list compared at the end holds only what this
    // pass did.
    watch().take();
    box.drain().kick();
    ASSERT_TRUE(runUntil([&] { return backend.stalledCount() == 1; }));
    ASSERT_EQ(box.ops().size(), 1);
    EXPECT_EQ(box.ops().first().id, "OP2");
    // The success proves that the server answers again, so the old run of failures must not count
    // towards skipping OP2.
    EXPECT_EQ(box.ops().first().serverFailures, 0);
    EXPECT_FALSE(box.ops().first().serverFailingSince);
    EXPECT_EQ(stored(signedOut()), box.ops());
    // the sent one's row goes, the new head's is rewritten: nothing else
    EXPECT_EQ(watch().take(), (QStringList{"remove " + signedOut() + " OP1", "put " + signedOut() + " OP2"}));
}

TEST_F(OutboxDrain, ServerErrorKeepsTheOperationAndCountsTheRun)
{
    SyncOutbox& box = makeDrainingOutbox();
    backend.script("POST", "/tags", {Reply::error(500, "x"), Reply::error(500, "x"), Reply::error(503, "x")});
    TagModel tag{"G1", "Client", 1, QStringLiteral("2025-03-04T09:00:00.000Z"),
                 QStringLiteral("2025-03-04T09:00:00.000Z")};
    sync->createTag(tag);
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(box.drain().status().parkedReason(), ::OutboxDrain::serverErrorReason);
    ASSERT_EQ(box.ops().size(), 1);
    // The three errors belong to the attempts of one pass and count as one failure: the counter
    // goes up per pass, not per request.
    EXPECT_EQ(box.ops().first().serverFailures, 1);
    // The run is dated from the moment the pass gave up. The clock has already moved through the
    // back-offs by then, so this is later than the first 500.
    EXPECT_EQ(box.ops().first().serverFailingSince, clock.now());
    EXPECT_EQ(stored(signedOut()), box.ops()); // kept on disk
    ASSERT_TRUE(drained());
    EXPECT_FALSE(box.drain().status().parkedReason());
}

// A queue that goes while a send waits out its back-off ends the send there:
// nothing more goes out through the connection it leaves behind.
TEST_F(OutboxDrain, ASendOutlivingItsQueueSendsNothingMore)
{
    makeDrainingOutbox();
    // The 200 is there to be taken by a second attempt, should one wrongly go out.
    backend.script("POST", "/tags", {Reply::error(503, "x"), Reply::json(200)});
    sync->createTag(TagModel{"G1", "Client", 1, QStringLiteral("2025-03-04T09:00:00.000Z"),
                             QStringLiteral("2025-03-04T09:00:00.000Z")});
    ASSERT_TRUE(processEventsUntil([&] { return pushes().size() == 1; }));
    settle(); // the answer is in: the send waits on the clock
    // The service queues its changes into the outbox, so it is destroyed before it.
    sync.reset();
    outbox.reset();
    // Ten seconds is far longer than the back-off after a first failure, so a send still waiting
    // on the clock would show up as a second push.
    clock.advance(10s);
    settle();
    EXPECT_EQ(pushes().size(), 1);
}

// The answer belongs to the operation that was sent, wherever the queue has put it meanwhile.
TEST_F(OutboxDrain, SuccessAfterTheQueueChangedRemovesExactlyTheSentOperation)
{
    // signed out, one change queued; the user signs in while it is on its way
    SyncOutbox::Op own;
    own.id = "U1";
    own.method = "POST";
    own.path = "/tags";
    own.body = PushBodies::text(PushBodies::tag("G1", "mine"));
    own.entityId = "G1";
    own.createdAt = "2025-03-04T08:00:00.000Z";
    store(ofUser("USER"), {own});

    SyncOutbox& box = makeDrainingOutbox();
    backend.script("POST", "/tasks", {Reply::stall(200)});
    sync->createTask(task("T1"));
    ASSERT_TRUE(backend.waitForStalls(1));
    defaults->setString(SettingsKeys::authUserId, "USER");
    box.rebindToCurrentUser();
    // The rebind puts the user's own operation in front, so the task on its way moves from first
    // to second place. Removing the head on success would lose the tag and send the task twice.
    ASSERT_EQ(entityIds(box.ops()), (QStringList{"POST /tags", "POST /tasks"}));

    releaseStalls();
    ASSERT_TRUE(drained());
    EXPECT_EQ(lines(pushes()), (QStringList{"POST /tasks", "POST /tags"})) << "the task is not sent twice";
    EXPECT_TRUE(rawRows(ofUser("USER")).isEmpty());
}

// Signed out while a change was on its way: its success is recorded in the
// queue it came from, so the next sign-in does not send it again.
TEST_F(OutboxDrain, SuccessAfterSignOutLeavesTheUsersQueue)
{
    defaults->setString(SettingsKeys::authUserId, "USER");
    SyncOutbox& box = makeDrainingOutbox();
    backend.script("POST", "/tasks", {Reply::stall(200)});
    sync->createTask(task("T1"));
    // Stays queued behind the held T1, which gives the user's rows one operation that must survive
    // the answer.
    sync->createTask(task("T2"));
    ASSERT_TRUE(backend.waitForStalls(1));
    defaults->remove(SettingsKeys::authUserId);
    box.rebindToCurrentUser();
    ASSERT_TRUE(box.ops().isEmpty());

    releaseStalls();
    ASSERT_TRUE(passEnded());
    // The box is bound to the signed-out queue by now, yet the success of T1 has removed its row
    // from the user's rows.
    EXPECT_EQ(rawRows(ofUser("USER")).size(), 1) << "only the change still unsent stays";

    defaults->setString(SettingsKeys::authUserId, "USER");
    box.rebindToCurrentUser();
    box.drain().kick();
    ASSERT_TRUE(drained());
    EXPECT_EQ(lines(pushes()), (QStringList{"POST /tasks", "POST /tasks"}));
    // Both requests read "POST /tasks", so the id in the body shows that the second one was T2 and
    // not T1 again.
    EXPECT_EQ(backend.requests("POST", "/tasks").last().json().value("id").toString(), "T2");
}

// Pushes that go through are normal operation: nothing reaches stderr.
TEST_F(OutboxDrain, PushesThatGoThroughLogNothing)
{
    // Capturing starts at the debug level and before the outbox is made, so messages from its
    // creation count as well.
    LogCapture log(QtDebugMsg);
    makeDrainingOutbox();
    sync->createTask(task("T1"));
    sync->updateTask(task("T1"), TaskField::Title);
    ASSERT_TRUE(drained());
    EXPECT_EQ(log.lines(), QStringList());
}

TEST_F(OutboxDrain, AnswerAfterAClearRemovesNothing)
{
    SyncOutbox& box = makeDrainingOutbox();
    backend.script("POST", "/tasks", {Reply::stall(200)});
    sync->createTask(task("T1"));
    ASSERT_TRUE(backend.waitForStalls(1));
    box.clear();
    // T2 now stands where T1 stood when it was sent. An answer applied by position would remove T2
    // before it had gone out.
    sync->createTask(task("T2"));
    releaseStalls();
    ASSERT_TRUE(drained());
    EXPECT_EQ(backend.requests("POST", "/tasks").size(), 2);
    EXPECT_EQ(box.pendingCount(), 0);
}

TEST_F(OutboxDrain, RejectionMessageStaysTwentySecondsAfterItsLastSetting)
{
    SyncOutbox& box = makeDrainingOutbox();
    // The pattern covers both S1 and S2, so the two updates take one 409 each.
    backend.script("PATCH", "/switch-logs/.*", {Reply::error(409, "x"), Reply::error(409, "y")});
    sync->updateSwitchLogReason("S1", "a");
    ASSERT_TRUE(passEnded());
    ASSERT_EQ(box.drain().status().lastRejection(), ::OutboxDrain::rejectedMessage);
    clock.advance(15s);
    sync->updateSwitchLogReason("S2", "b");
    ASSERT_TRUE(passEnded());
    // The second refusal comes at 15 s and starts the 20 s again. At 34.999 s the message is still
    // shown, though the first one alone would have ended at 20 s, and at 35 s it goes.
    clock.advance(19999ms);
    EXPECT_EQ(box.drain().status().lastRejection(), ::OutboxDrain::rejectedMessage);
    clock.advance(1ms);
    EXPECT_FALSE(box.drain().status().lastRejection());
}

TEST_F(OutboxDrain, FlushAndWaitReturnsWhenThePassEnds)
{
    SyncOutbox& box = makeDrainingOutbox();
    box.drain().setPaused(true);
    sync->createTask(task("T1"));
    sync->createTask(task("T2"));
    box.drain().setPaused(false); // a pass runs
    bool firstDone = false, secondDone = false;
    // A coroutine lambda reads its captures from the lambda object, even after a suspension. The
    // lambda is therefore a named local that outlives the wait, not a temporary called on the
    // spot.
    auto first = [&]() -> QCoro::Task<> {
        co_await box.drain().flushAndWait();
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<> {
        co_await box.drain().flushAndWait();
        secondDone = true;
    };
    // Both coroutines start while the same pass is running, so its end has to resume every waiter
    // and not just one.
    auto a = first();
    auto b = second();
    ASSERT_TRUE(runUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(box.pendingCount(), 0);
}

TEST_F(OutboxDrain, ActivationStartsADrain)
{
    SystemEvents events;
    SyncOutbox::Dependencies d = deps();
    d.backend = &ctx;
    d.systemEvents = &events;
    {
        // Without a backend this outbox only stores the row. It is gone before the next one is
        // made, which then finds the operation on disk.
        SyncOutbox quiet(deps()); // never sends: queue only
        quiet.enqueue("POST", "/tags", PushBodies::tag("G1", "Client"), "G1");
    }
    outbox = std::make_unique<SyncOutbox>(d);
    ASSERT_EQ(outbox->pendingCount(), 1);
    settle();
    EXPECT_EQ(network.started(), 0); // creation sends nothing
    events.emitDidBecomeActive();
    ASSERT_TRUE(drained());
    EXPECT_EQ(lines(pushes()), (QStringList{"POST /tags"}));
}

// Should the session-expiry step keep the refused token, the queue waits for the
// next kick instead of sending again and again.
TEST_F(OutboxDrain, ARefusedSessionIsNotRetriedByItself)
{
    SyncOutbox& box = makeDrainingOutbox();
    // Replaces the fixture's expiry step with one that does nothing, so the refused token stays in
    // place and a new pass could use it at once.
    box.drain().setOnUnauthorized([](const QString&) {});
    backend.script("POST", "/tasks", {Reply::error(401, "expired"), Reply::error(401, "expired")});
    sync->createTask(task("T1"));
    ASSERT_TRUE(passEnded());
    settle();
    // Still one request after the pending events have run: the 401 ended the pass without starting
    // another.
    EXPECT_EQ(network.started(), 1);
    EXPECT_EQ(box.pendingCount(), 1);
    box.drain().kick();
    ASSERT_TRUE(passEnded());
    EXPECT_EQ(network.started(), 2);
}

} // namespace suite
