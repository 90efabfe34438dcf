#include "OutboxFixture.h"

#include <QFileInfo>

namespace {

using OutboxBatch = OutboxFixture;

// The operations of one local change are written once, when the outermost batch ends.
TEST_F(OutboxBatch, WritesTheFileOnceWhenTheOutermostBatchEnds)
{
    SyncOutbox& box = makeOutbox();
    box.setPaused(true);
    const quint64 before = box.fileWrites();
    {
        const SyncOutbox::Batch outer(box);
        box.enqueue("PATCH", "/tasks/A", QJsonObject{{"isActive", false}}, "A");
        {
            const SyncOutbox::Batch inner(box);
            box.enqueue({{"POST", "/tasks", QJsonObject{{"id", "B"}}, "B"}, {"POST", "/time-entries", QJsonObject{{"id", "E"}}, "E"}});
            box.append(box.makeOp("DELETE", "/tasks/C", std::nullopt, "C"));
        }
        EXPECT_EQ(box.fileWrites(), before) << "nothing written while a batch lives";
        EXPECT_FALSE(QFileInfo::exists(box.fileName()));
        EXPECT_EQ(box.pendingCount(), 4) << "the queue itself is up to date";
    }
    EXPECT_EQ(box.fileWrites() - before, 1u);
    EXPECT_EQ(readArray(QFileInfo(box.fileName()).fileName()).size(), 4);

    {
        const SyncOutbox::Batch empty(box);
    }
    EXPECT_EQ(box.fileWrites() - before, 1u) << "a batch with nothing queued writes nothing";
    box.enqueue("PATCH", "/tasks/B", QJsonObject{}, "B");
    EXPECT_EQ(box.fileWrites() - before, 2u) << "outside a batch each operation is written at once";
}

} // namespace
