/*
 * These tests check what SyncService puts into the outbox: a call on the service appends one
 * operation, and the test then reads the tail of the queue to compare its method, path, body and
 * entity id. The fixture builds the outbox and its clock first, and the service works on pointers
 * to both. One test runs a table of calls with their exact requests, another derives from the
 * queued bodies which task keys a change can carry, and the last checks that the queue keeps call
 * order. Nothing here sends a request, so operations pile up within a test.
 */
#include "OutboxFixture.h"

#include "store/SyncService.h"

namespace {

TaskModel sampleTask()
{
    // Leaves completedAt, tagId and previousTaskId unset, which the null values in the expected
    // bodies depend on. The two times are five minutes apart, so a body that mixes up createdAt
    // and updatedAt fails.
    TaskModel t;
    t.id = "T1";
    t.title = "Write the report";
    t.status = "open";
    t.isActive = true;
    t.createdAt = QStringLiteral("2025-03-04T09:00:00.000Z");
    t.updatedAt = QStringLiteral("2025-03-04T09:05:00.000Z");
    // Differs from colorIndex below, so that swapping the two numbers in a body would be noticed.
    t.sortOrder = 3;
    t.colorIndex = 4;
    return t;
}

// The order of the pairs does not matter, because QJsonObject keeps its keys sorted and compares
// by content.
QJsonObject obj(std::initializer_list<QPair<QString, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto& p : pairs)
        o.insert(p.first, p.second);
    return o;
}

// A key holding null is not the same as a missing key: QJsonObject comparison tells them apart, so
// the tables can demand that an absent value is sent explicitly.
const QJsonValue null = QJsonValue::Null;

} // namespace

class SyncPush : public OutboxFixture
{
protected:
    void SetUp() override
    {
        OutboxFixture::SetUp();
        // Must come before the service is built, which takes the raw pointer from outbox.get().
        makeOutbox();
        sync = std::make_unique<SyncService>(SyncService::Dependencies{outbox.get(), &clock});
    }
    void TearDown() override
    {
        // The service goes before the base class tears down, since it was given pointers to the
        // outbox and the clock.
        sync.reset();
        OutboxFixture::TearDown();
    }
    // The last queued operation, its body parsed.
    QJsonObject lastBody() const
    {
        const auto& op = outbox->ops().last();
        return op.body ? QJsonDocument::fromJson(*op.body).object() : QJsonObject();
    }
    std::unique_ptr<SyncService> sync;
};

TEST_F(SyncPush, EachOperationQueuesItsRequest)
{
    // Has all the optional values set, the counterpart to sampleTask() where they are absent.
    TaskModel done = sampleTask();
    done.status = "done";
    done.completedAt = QStringLiteral("2025-03-04T10:00:00.000Z");
    done.tagId = "G1";
    done.previousTaskId = "T0";
    TaskModel left = sampleTask(); // left its project: tagId absent

    // The two nullopt values are the end and the duration of an entry that is still running; the
    // body must carry both as null.
    TimeEntry running{"E1", "T1", "2025-03-04T09:00:00.000Z", std::nullopt, std::nullopt, "2025-03-04T09:00:00.000Z"};
    SwitchLog log{"S1", std::nullopt, "T1", "2025-03-04T09:00:00.000Z", std::nullopt, "voice"};
    TagModel tag{"G1", "Client", 2, QStringLiteral("2025-03-04T09:00:00.000Z"),
                 QStringLiteral("2025-03-04T09:00:01.000Z")};
    using F = TaskField;

    struct Case
    {
        const char* name;
        // Run later, inside the loop. The lambdas capture the models above by reference, which
        // works because those locals outlive the table.
        std::function<void()> call;
        QString method, path;
        // nullopt means that the request has no body at all, as with the deletes; an empty object
        // would be a different expectation.
        std::optional<QJsonObject> body;
        QString entityId;
    };
    // A PATCH body holds updatedAt plus the keys of the given flags, so an update with no flags
    // still sends one key. The Status flag brings completedAt along: reopening sends it as null,
    // which clears the old time. An empty reason stays "" and does not turn into null. In the last
    // row "/" becomes %2F and "?" becomes %3F, since unescaped they would split the path or start
    // a query, while entityId keeps the raw "a/b?c".
    const Case cases[] = {
        {"create task without project or predecessor", [&] { sync->createTask(sampleTask()); }, "POST", "/tasks",
         obj({{"id", "T1"},
              {"title", "Write the report"},
              {"status", "open"},
              {"isActive", true},
              {"createdAt", "2025-03-04T09:00:00.000Z"},
              {"updatedAt", "2025-03-04T09:05:00.000Z"},
              {"completedAt", null},
              {"sortOrder", 3},
              {"colorIndex", 4},
              {"previousTaskId", null},
              {"tagId", null}}),
         "T1"},
        {"create completed task", [&] { sync->createTask(done); }, "POST", "/tasks",
         obj({{"id", "T1"},
              {"title", "Write the report"},
              {"status", "done"},
              {"isActive", true},
              {"createdAt", "2025-03-04T09:00:00.000Z"},
              {"updatedAt", "2025-03-04T09:05:00.000Z"},
              {"completedAt", "2025-03-04T10:00:00.000Z"},
              {"sortOrder", 3},
              {"colorIndex", 4},
              {"previousTaskId", "T0"},
              {"tagId", "G1"}}),
         "T1"},
        {"update with no fields", [&] { sync->updateTask(sampleTask(), {}); }, "PATCH", "/tasks/T1",
         obj({{"updatedAt", "2025-03-04T09:05:00.000Z"}}), "T1"},
        {"reopen", [&] { sync->updateTask(sampleTask(), F::Status); }, "PATCH", "/tasks/T1",
         obj({{"updatedAt", "2025-03-04T09:05:00.000Z"}, {"status", "open"}, {"completedAt", null}}), "T1"},
        {"complete", [&] { sync->updateTask(done, F::Status | F::IsActive); }, "PATCH", "/tasks/T1",
         obj({{"updatedAt", "2025-03-04T09:05:00.000Z"},
              {"status", "done"},
              {"completedAt", "2025-03-04T10:00:00.000Z"},
              {"isActive", true}}),
         "T1"},
        {"left its project", [&] { sync->updateTask(left, F::TagId); }, "PATCH", "/tasks/T1",
         obj({{"updatedAt", "2025-03-04T09:05:00.000Z"}, {"tagId", null}}), "T1"},
        {"every other field", [&] { sync->updateTask(done, F::Title | F::CompletedAt | F::SortOrder | F::ColorIndex); },
         "PATCH", "/tasks/T1",
         obj({{"updatedAt", "2025-03-04T09:05:00.000Z"},
              {"title", "Write the report"},
              {"completedAt", "2025-03-04T10:00:00.000Z"},
              {"sortOrder", 3},
              {"colorIndex", 4}}),
         "T1"},
        {"running time entry", [&] { sync->createTimeEntry(running); }, "POST", "/time-entries",
         obj({{"id", "E1"},
              {"taskId", "T1"},
              {"startedAt", "2025-03-04T09:00:00.000Z"},
              {"endedAt", null},
              {"durationMs", null},
              {"createdAt", "2025-03-04T09:00:00.000Z"}}),
         "E1"},
        {"switch record", [&] { sync->createSwitchLog(log); }, "POST", "/switch-logs",
         obj({{"id", "S1"},
              {"fromTaskId", null},
              {"toTaskId", "T1"},
              {"switchedAt", "2025-03-04T09:00:00.000Z"},
              {"reason", null},
              {"source", "voice"}}),
         "S1"},
        {"empty reason", [&] { sync->updateSwitchLogReason("S1", ""); }, "PATCH", "/switch-logs/S1",
         obj({{"reason", ""}}), "S1"},
        {"project", [&] { sync->createTag(tag); }, "POST", "/tags",
         obj({{"id", "G1"},
              {"name", "Client"},
              {"colorIndex", 2},
              {"createdAt", "2025-03-04T09:00:00.000Z"},
              {"updatedAt", "2025-03-04T09:00:01.000Z"}}),
         "G1"},
        {"delete task", [&] { sync->deleteTask("T1"); }, "DELETE", "/tasks/T1", std::nullopt, "T1"},
        {"delete project", [&] { sync->deleteTag("G1"); }, "DELETE", "/tags/G1", std::nullopt, "G1"},
        {"delete dictionary entry", [&] { sync->deleteDictionaryEntry("D1"); }, "DELETE", "/dictionaries/D1",
         std::nullopt, "D1"},
        {"server id with path characters", [&] { sync->deleteTask("a/b?c"); }, "DELETE", "/tasks/a%2Fb%3Fc",
         std::nullopt, "a/b?c"},
    };
    for (const Case& c : cases) {
        // The queue is not emptied between cases, so growth by one is measured per call. It also
        // shows that repeated updates of T1 are not merged into one operation.
        const auto before = outbox->ops().size();
        c.call();
        // Stops the test at once, because otherwise last() below would be the operation of the
        // previous case.
        ASSERT_EQ(outbox->ops().size(), before + 1) << c.name;
        const SyncOutbox::Op& op = outbox->ops().last();
        EXPECT_EQ(op.method, c.method) << c.name;
        EXPECT_EQ(op.path, c.path) << c.name;
        EXPECT_EQ(op.entityId, c.entityId) << c.name;
        // Compared separately, as lastBody() cannot tell a missing body from an empty one.
        EXPECT_EQ(op.body.has_value(), c.body.has_value()) << c.name;
        if (c.body) {
            EXPECT_EQ(lastBody(), *c.body) << c.name;
        }
        // The delete calls pass nothing but an id, so this time cannot have been copied from an
        // entity.
        EXPECT_EQ(op.createdAt, "2025-03-04T09:00:00.000Z") << c.name;
        // A fresh operation starts without any record of failures or of a dropped tag.
        EXPECT_EQ(op.serverFailures, 0) << c.name;
        EXPECT_FALSE(op.serverFailingSince) << c.name;
        EXPECT_FALSE(op.droppedTag) << c.name;
    }
    // Ids other than those of tasks count as pending too; D1 was queued by the dictionary delete.
    EXPECT_TRUE(outbox->pendingEntityIds().contains("D1"));
}

// Each change reaches the server with its own keys, and every key of a task is
// either carried by some change or fixed when the task is made: a field added to
// the task without a change that carries it fails here.
TEST_F(SyncPush, EveryTaskFieldIsCarriedByItsChange)
{
    const struct
    {
        TaskField change;
        // Without updatedAt, which goes with every change and is added in the loop.
        QStringList keys;
    } changes[] = {
        {TaskField::Title, {"title"}},         {TaskField::Status, {"status", "completedAt"}},
        {TaskField::IsActive, {"isActive"}},   {TaskField::CompletedAt, {"completedAt"}},
        {TaskField::SortOrder, {"sortOrder"}}, {TaskField::ColorIndex, {"colorIndex"}},
        {TaskField::TagId, {"tagId"}},
    };
    const QStringList fixed{"createdAt", "id", "previousTaskId"}; // as the body lists them

    QSet<QString> carried;
    for (const auto& c : changes) {
        sync->updateTask(sampleTask(), c.change);
        QStringList expected = c.keys;
        expected << "updatedAt";
        // keys() returns the names in alphabetical order, so the expectation has to be sorted: for
        // Status it becomes completedAt, status, updatedAt.
        expected.sort();
        EXPECT_EQ(lastBody().keys(), expected) << expected.join(' ').toStdString();
        carried.unite(QSet<QString>(c.keys.begin(), c.keys.end()));
    }

    sync->createTask(sampleTask());
    QStringList unchanged = lastBody().keys();
    // The create body has 11 keys. The changes carry 7 of them and updatedAt is the eighth, which
    // leaves createdAt, id and previousTaskId. A new key in the create body that no change carries
    // would stay in this list and break the comparison.
    unchanged.removeIf([&](const QString& key) { return carried.contains(key) || key == u"updatedAt"; });
    EXPECT_EQ(unchanged, fixed);
}

TEST_F(SyncPush, OperationsReachTheQueueInCallOrder)
{
    // The calls mix entity kinds and update T1 before creating it, so any sorting or grouping in
    // the queue would show up as a different order.
    sync->deleteTag("G1");
    TaskModel t = sampleTask();
    sync->updateTask(t, TaskField::TagId);
    sync->createTask(t);
    QStringList order;
    for (const auto& op : outbox->ops())
        order << op.method + ' ' + op.path;
    EXPECT_EQ(order, (QStringList{"DELETE /tags/G1", "PATCH /tasks/T1", "POST /tasks"}));
    // The stored copy has to match the list in memory, order included.
    EXPECT_EQ(stored(signedOut()), outbox->ops());
}
