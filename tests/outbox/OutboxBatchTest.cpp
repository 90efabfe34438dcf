/*
 * Counts the writes of a SyncOutbox around nested Batch scopes and compares the rows on disk with
 * the queue in memory.
 */
#include "OutboxFixture.h"

namespace {

using OutboxBatch = OutboxFixture;

// The operations of one local change are written once, when the outermost batch ends.
TEST_F(OutboxBatch, SavesOnceWhenTheOutermostBatchEnds)
{
    SyncOutbox& box = makeOutbox();
    // While paused, no pass can take operations out of the queue, so the counts below depend on
    // the batches alone.
    box.drain().setPaused(true);
    const quint64 before = box.writes();
    {
        const SyncOutbox::Batch outer(box);
        box.enqueue("PATCH", "/tasks/A", QJsonObject{{"isActive", false}}, "A");
        {
            const SyncOutbox::Batch inner(box);
            box.enqueue({{"POST", "/tasks", QJsonObject{{"id", "B"}}, "B"},
                         {"POST", "/time-entries", QJsonObject{{"id", "E"}}, "E"}});
            box.append(box.makeOp("DELETE", "/tasks/C", std::nullopt, "C"));
        }
        EXPECT_EQ(box.writes(), before) << "nothing written while a batch lives";
        EXPECT_TRUE(rawRows(box.collection()).isEmpty());
        EXPECT_EQ(box.pendingCount(), 4) << "the queue itself is up to date";
    }
    // Four operations came in through three calls in two scopes, yet this is one write: the end of
    // the inner batch left the count unchanged, and the end of the outer one stored all four.
    EXPECT_EQ(box.writes() - before, 1u);
    EXPECT_EQ(stored(box.collection()), box.ops());
    EXPECT_EQ(box.ops().size(), 4);

    {
        const SyncOutbox::Batch empty(box);
    }
    EXPECT_EQ(box.writes() - before, 1u) << "a batch with nothing queued writes nothing";
    box.enqueue("PATCH", "/tasks/B", QJsonObject{}, "B");
    EXPECT_EQ(box.writes() - before, 2u) << "outside a batch each operation is written at once";
}

} // namespace
