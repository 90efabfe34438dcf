#include "SyncedStoreFixture.h"

#include <optional>

// A pull's change mark spares what was queued when it was taken and whatever is
// queued after it, sent or not, however the marks of pulls in flight overlap and
// in whichever order their pulls end.
namespace {

using OutboxChangeMark = SyncedStoreFixture;

QSet<QString> ids(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* id : list)
        out.insert(QString::fromLatin1(id));
    return out;
}

} // namespace

TEST_F(OutboxChangeMark, SparesWhatWasQueuedAndWhatCameAfterWhileAnyMarkLives)
{
    struct Case
    {
        const char* name;
        bool olderEndsFirst;
    };
    const Case cases[] = {{"the older pull ends first", true}, {"the newer pull ends first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto queue = [&](const char* id) {
            outbox->enqueue("PATCH", QStringLiteral("/tasks/") + QLatin1String(id), QJsonObject{},
                            QString::fromLatin1(id));
        };
        outbox->clear();
        queue("A");
        std::optional<SyncOutbox::ChangeMark> older(outbox->markChanges());
        queue("B");
        outbox->clear(); // sent
        std::optional<SyncOutbox::ChangeMark> newer(outbox->markChanges());
        queue("C");
        outbox->clear();
        EXPECT_EQ(older->entityIds(), ids({"A", "B", "C"}));
        EXPECT_EQ(newer->entityIds(), ids({"C"}));

        if (c.olderEndsFirst) {
            older.reset();
            queue("A"); // changed again
            EXPECT_EQ(newer->entityIds(), ids({"A", "C"}));
            newer.reset();
        } else {
            newer.reset();
            queue("D");
            EXPECT_EQ(older->entityIds(), ids({"A", "B", "C", "D"}));
            older.reset();
        }

        // With no pull in flight nothing is remembered: a new mark sees only the queue.
        outbox->clear();
        queue("E");
        EXPECT_EQ(outbox->markChanges().entityIds(), ids({"E"}));
    }
}

TEST_F(OutboxChangeMark, AMarkMayOutliveItsOutbox)
{
    std::optional<SyncOutbox::ChangeMark> mark(outbox->markChanges());
    outbox->enqueue("POST", QStringLiteral("/tasks"), QJsonObject{}, QStringLiteral("A"));
    chain.reset(); // the outbox with it
    EXPECT_TRUE(mark->entityIds().isEmpty());
    mark.reset(); // ends without the outbox it came from
}
