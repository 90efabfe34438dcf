#include "OutboxFixture.h"

#include "platform/SettingsKeys.h"
#include "support/NoFileHandles.h"
#include "support/SparseFile.h"

#include <QFileInfo>
#include <QSignalSpy>

using Op = SyncOutbox::Op;

namespace {

const QString anonName = QStringLiteral("sync-outbox-anon.json");

QJsonObject record(const QString& id, const QString& entityId)
{
    return QJsonObject{{"id", id},
                       {"method", "POST"},
                       {"path", "/tasks"},
                       {"entityId", entityId},
                       {"createdAt", "2025-03-04T09:00:00.000Z"}};
}

QByteArray arrayOf(const QJsonArray& records)
{
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Op op(const QString& id, const QString& entityId)
{
    return OutboxRows::decodeOp(json(record(id, entityId))).value();
}

QStringList idsOf(const QList<Op>& ops)
{
    QStringList ids;
    for (const Op& op : ops)
        ids << op.id;
    return ids;
}

QStringList entitiesOf(const QList<Op>& ops)
{
    QStringList ids;
    for (const Op& op : ops)
        ids << op.entityId;
    return ids;
}

} // namespace

using OutboxQueue = OutboxFixture;

TEST_F(OutboxQueue, EnqueueWritesOneRowPerOperationWithExactBodyBytes)
{
    SyncOutbox& box = makeOutbox();
    QSignalSpy counts(&box, &SyncOutbox::pendingCountChanged);
    EXPECT_EQ(box.collection(), signedOut());
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());

    box.enqueue("POST", "/tasks", QJsonObject{{"id", "T1"}, {"title", "Ünïcode \"quoted\""}}, "T1");
    box.append(box.makeOp("DELETE", "/tasks/T1", std::nullopt, "T1"));

    EXPECT_EQ(box.pendingCount(), 2);
    EXPECT_EQ(counts.count(), 2);
    const auto rows = rawRows(signedOut());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].first, box.ops()[0].id);
    EXPECT_EQ(rows[1].first, box.ops()[1].id);
    // the rows live in the private defaults file
    const auto perms = QFileInfo(defaults->filePath()).permissions();
    EXPECT_EQ(perms & (QFile::ReadOwner | QFile::WriteOwner), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(perms & 0x0077, 0); // nothing for group or others

    const QJsonObject post = QJsonDocument::fromJson(rows[0].second).object();
    EXPECT_EQ(post["id"].toString(), rows[0].first);
    EXPECT_EQ(post["method"].toString(), "POST");
    EXPECT_EQ(post["entityId"].toString(), "T1");
    EXPECT_EQ(post["createdAt"].toString(), "2025-03-04T09:00:00.000Z");
    EXPECT_EQ(post["serverFailures"].toInt(-1), 0);
    EXPECT_FALSE(post.contains("serverFailingSince"));
    EXPECT_EQ(post["droppedTag"], QJsonValue(false));
    const QByteArray body = QByteArray::fromBase64(post["body"].toString().toLatin1());
    EXPECT_EQ(body, box.ops()[0].body.value());
    EXPECT_EQ(QJsonDocument::fromJson(body).object()["title"].toString(), QString::fromUtf8("Ünïcode \"quoted\""));
    EXPECT_FALSE(QJsonDocument::fromJson(rows[1].second).object().contains("body")); // a DELETE has none
    // ids are upper-case UUIDs, one per operation
    EXPECT_EQ(box.ops()[0].id.size(), 36);
    EXPECT_EQ(box.ops()[0].id, box.ops()[0].id.toUpper());
    EXPECT_NE(box.ops()[0].id, box.ops()[1].id);

    // the next process reads the same queue
    outbox.reset();
    EXPECT_EQ(makeOutbox().ops(), stored(signedOut()));
    EXPECT_EQ(outbox->pendingCount(), 2);
}

TEST_F(OutboxQueue, ClearRemovesTheRows)
{
    SyncOutbox& box = makeOutbox();
    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    box.enqueue("POST", "/tags", QJsonObject{{"id", "H"}}, "H");
    ASSERT_EQ(storedIds(signedOut()).size(), 2);
    box.clear();
    EXPECT_EQ(box.pendingCount(), 0);
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());
    outbox.reset();
    EXPECT_EQ(makeOutbox().pendingCount(), 0);
}

TEST_F(OutboxQueue, RoundTripKeepsEveryField)
{
    Op a;
    a.id = "A";
    a.method = "PATCH";
    a.path = "/tasks/x\"y\\z\n";
    a.body = QByteArray("{\"k\":\"\xc3\xa9\"}\x00\xff", 13); // exact bytes, even not UTF-8
    a.entityId = "x";
    a.createdAt = "2025-03-04T09:00:00.123Z";
    a.serverFailures = 7;
    a.serverFailingSince = QDateTime::fromString("2025-03-04T08:00:00.250Z", Qt::ISODateWithMs);
    a.droppedTag = true;
    Op b = a;
    b.id = "B";
    b.body.reset();
    b.serverFailingSince.reset();
    b.serverFailures = 0;
    b.droppedTag = false;

    // a row
    EXPECT_EQ(OutboxRows::decodeOp(OutboxRows::encodeOp(a)), a);
    EXPECT_EQ(OutboxRows::decodeOp(OutboxRows::encodeOp(b)), b);
    // the file of earlier versions
    const OutboxLegacyFile::Decoded decoded = OutboxLegacyFile::decode(OutboxLegacyFile::encode({a, b}));
    EXPECT_FALSE(decoded.damaged);
    ASSERT_EQ(decoded.ops.size(), 2);
    EXPECT_EQ(decoded.ops[0], a);
    EXPECT_EQ(decoded.ops[1], b);

    // "serverFailingSince" counts seconds from 2001-01-01 UTC
    const QJsonObject first = QJsonDocument::fromJson(OutboxRows::encodeOp(a)).object();
    EXPECT_DOUBLE_EQ(first["serverFailingSince"].toDouble(),
                     (a.serverFailingSince->toMSecsSinceEpoch() - 978307200000LL) / 1000.0);
}

TEST_F(OutboxQueue, RecordReadingRules)
{
    struct Case
    {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool readable;
    };
    const Case cases[] = {
        {"every optional key",
         [](QJsonObject& o) {
             o["body"] = QString::fromLatin1(QByteArray("{\"id\":\"E\"}").toBase64());
             o["serverFailures"] = 2;
             o["serverFailingSince"] = 1000.5;
             o["droppedTag"] = true;
         },
         true},
        {"without optional keys", [](QJsonObject&) {}, true},
        {"missing entityId", [](QJsonObject& o) { o.remove("entityId"); }, false},
        {"missing createdAt", [](QJsonObject& o) { o.remove("createdAt"); }, false},
        {"id is a number", [](QJsonObject& o) { o["id"] = 5; }, false},
        {"body is not Base64", [](QJsonObject& o) { o["body"] = "***"; }, false},
        {"body is a number", [](QJsonObject& o) { o["body"] = 3; }, false},
        {"body is null", [](QJsonObject& o) { o["body"] = QJsonValue::Null; }, true},
        {"serverFailures is text", [](QJsonObject& o) { o["serverFailures"] = "2"; }, false},
        {"serverFailures is fractional", [](QJsonObject& o) { o["serverFailures"] = 1.5; }, false},
        {"serverFailingSince is text", [](QJsonObject& o) { o["serverFailingSince"] = "x"; }, false},
        {"droppedTag is a number", [](QJsonObject& o) { o["droppedTag"] = 1; }, false},
    };
    for (const Case& c : cases) {
        QJsonObject o = record("A", "E");
        c.change(o);
        const auto row = OutboxRows::decodeOp(json(o));
        EXPECT_EQ(row.has_value(), c.readable) << c.name;
        const auto decoded = OutboxLegacyFile::decode(arrayOf({o}));
        EXPECT_EQ(decoded.ops.size(), c.readable ? 1 : 0) << c.name;
        EXPECT_EQ(decoded.damaged, !c.readable) << c.name;
        if (!c.readable)
            continue;
        EXPECT_EQ(decoded.ops[0], *row) << c.name;
        if (o.contains("serverFailures")) {
            EXPECT_EQ(row->body, QByteArray("{\"id\":\"E\"}")) << c.name;
            EXPECT_EQ(row->serverFailures, 2) << c.name;
            EXPECT_EQ(row->serverFailingSince, QDateTime::fromMSecsSinceEpoch(978307200000LL + 1000500, Qt::UTC))
                << c.name;
            EXPECT_TRUE(row->droppedTag) << c.name;
        } else {
            EXPECT_EQ(row->serverFailures, 0) << c.name;
            EXPECT_FALSE(row->serverFailingSince) << c.name;
            EXPECT_FALSE(row->droppedTag) << c.name;
        }
    }
    EXPECT_FALSE(OutboxRows::decodeOp("[]"));
    EXPECT_FALSE(OutboxRows::decodeOp("{\"id\":"));
}

// An unreadable row costs only itself: it is moved aside, byte for byte, and
// nothing the queue writes afterwards touches it.
TEST_F(OutboxQueue, UnreadableRowIsKeptAsideAndNeverOverwritten)
{
    QJsonObject withoutEntity = record("B", "E2");
    withoutEntity.remove("entityId");
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not JSON", "{\"id\":\"B\", cut off"},
        {"a field missing", json(withoutEntity)},
        // saves address rows by the operation's id: this row would never be removed
        {"another operation's id", json(record("X", "E2"))},
    };
    const QString aside = OutboxRows::unreadableCollection(signedOut());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(signedOut(), {op("A", "E1")});
        ASSERT_TRUE(defaults->putRow(signedOut(), "B", c.bytes));
        store(signedOut(), {op("C", "E3")});

        SyncOutbox& box = makeOutbox();
        EXPECT_EQ(idsOf(box.ops()), (QStringList{"A", "C"}));
        EXPECT_EQ(storedIds(signedOut()), (QStringList{"A", "C"}));
        const QList<std::pair<QString, QByteArray>> kept{{"B", c.bytes}};
        EXPECT_EQ(rawRows(aside), kept);

        box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
        box.clear();
        EXPECT_TRUE(rawRows(signedOut()).isEmpty());
        outbox.reset();
        EXPECT_EQ(makeOutbox().pendingCount(), 0);
        EXPECT_EQ(rawRows(aside), kept) << "the kept row is never touched again";

        outbox.reset();
        ASSERT_TRUE(defaults->removeRows(aside));
    }
}

// Until the row is safely aside, nothing may remove it from the queue's rows: not
// even a clear. The move is owed until a save commits it.
TEST_F(OutboxQueue, UnreadableRowIsMovedAsideBeforeAnythingCanOverwriteIt)
{
    const QString aside = OutboxRows::unreadableCollection(signedOut());
    store(signedOut(), {op("A", "E1")});
    ASSERT_TRUE(defaults->putRow(signedOut(), "B", "garbage"));
    watch().refuse(aside);

    SyncOutbox& box = makeOutbox();
    QSignalSpy failures(&box, &SyncOutbox::saveFailed);
    EXPECT_TRUE(box.lastSaveFailed());
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A"}));
    box.clear();
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(storedIds(signedOut()), (QStringList{"A", "B"})) << "the clear went with the move that failed";
    EXPECT_TRUE(rawRows(aside).isEmpty());

    watch().allow();
    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    EXPECT_FALSE(box.lastSaveFailed());
    EXPECT_EQ(storedIds(signedOut()), idsOf(box.ops())) << "cleared, then the new operation";
    EXPECT_EQ(box.pendingCount(), 1);
    EXPECT_EQ(rawRows(aside), (QList<std::pair<QString, QByteArray>>{{"B", "garbage"}}));
}

TEST_F(OutboxQueue, PendingEntityIdsCollapseDuplicates)
{
    SyncOutbox& box = makeOutbox();
    box.enqueue("POST", "/tasks", QJsonObject{{"id", "T"}}, "T");
    box.enqueue("PATCH", "/tasks/T", QJsonObject{{"title", "x"}}, "T");
    box.enqueue("POST", "/time-entries", QJsonObject{{"id", "E"}}, "E");
    EXPECT_EQ(box.pendingEntityIds(), (QSet<QString>{"T", "E"}));
}

TEST_F(OutboxQueue, BatchEnqueueWritesOnceAndGivesTheSameQueue)
{
    QList<SyncOutbox::NewOp> batch;
    for (int i = 0; i < 50; ++i)
        batch.append({"POST", "/dictionaries", QJsonObject{{"id", QString::number(i)}, {"tagId", QJsonValue::Null}},
                      QString::number(i)});
    batch.append({"DELETE", "/dictionaries/7", std::nullopt, "7"});

    SyncOutbox& box = makeOutbox();
    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    QSignalSpy counts(&box, &SyncOutbox::pendingCountChanged);
    QSignalSpy transactions(defaults.get(), &UserDefaults::groupEnded);
    const quint64 before = box.writes();
    box.enqueue(batch);
    EXPECT_EQ(box.writes() - before, 1u);
    EXPECT_EQ(transactions.count(), 1);
    EXPECT_EQ(counts.count(), 1);

    // the same queue as one call per operation
    QTemporaryDir other;
    Paths::setAppDataDirForTesting(other.path());
    SqliteUserDefaults otherDefaults(other.filePath("defaults.sqlite"));
    SyncOutbox::Dependencies d = deps();
    d.defaults = &otherDefaults;
    SyncOutbox single(d);
    single.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    for (const auto& n : batch)
        single.enqueue(n.method, n.path, n.body, n.entityId);
    ASSERT_EQ(single.ops().size(), box.ops().size());
    for (qsizetype i = 0; i < box.ops().size(); ++i) {
        Op a = box.ops()[i], b = single.ops()[i];
        a.id = b.id; // fresh per operation
        EXPECT_EQ(a, b) << i;
    }
    Paths::setAppDataDirForTesting(dir.path());
    EXPECT_EQ(stored(signedOut()), box.ops());
}

// ---- saving ----

// A save writes the rows that changed since the last save that committed, nothing else.
TEST_F(OutboxQueue, SaveWritesOnlyTheRowsThatChanged)
{
    SyncOutbox& box = makeOutbox();
    for (const char* id : {"A", "B", "C"})
        box.enqueue("POST", "/tags", QJsonObject{{"id", id}}, id);
    watch().take();
    box.enqueue("POST", "/tags", QJsonObject{{"id", "D"}}, "D");
    EXPECT_EQ(watch().take(), QStringList{"put " + signedOut() + ' ' + box.ops().last().id});
    box.save();
    EXPECT_TRUE(watch().take().isEmpty()) << "nothing changed";
}

// Inside a group already open (the store's), the save commits with it: a change
// and its operations reach the disk together or not at all.
TEST_F(OutboxQueue, SaveInsideAnOpenGroupCommitsWithIt)
{
    SyncOutbox& box = makeOutbox();
    box.drain().setPaused(true);
    watch();
    {
        const UserDefaults::Group group(*defaults);
        ASSERT_TRUE(defaults->putRow("records-of-the-store", "R", "r"));
        const SyncOutbox::Batch batch(box);
        box.enqueue("POST", "/tags", QJsonObject{{"id", "A"}}, "A");
        box.enqueue("POST", "/tags", QJsonObject{{"id", "B"}}, "B");
    }
    // the batch's save ran inside the group, so nothing was visible before it ended
    EXPECT_EQ(watch().take(), (QStringList{"put records-of-the-store R", "put " + signedOut() + ' ' + box.ops()[0].id,
                                           "put " + signedOut() + ' ' + box.ops()[1].id}));
    {
        const UserDefaults::Group group(*defaults);
        box.enqueue("POST", "/tags", QJsonObject{{"id", "C"}}, "C");
        EXPECT_TRUE(watch().seen().isEmpty()) << "not committed before the group ends";
    }
    EXPECT_EQ(watch().take(), QStringList{"put " + signedOut() + ' ' + box.ops()[2].id});
}

// A rolled-back group takes the outbox's rows with it: the queue stays whole in
// memory, the failure is told, and the next save writes the difference again.
TEST_F(OutboxQueue, SaveInARolledBackGroupIsWrittenByTheNextSave)
{
    SyncOutbox& box = makeOutbox();
    box.drain().setPaused(true);
    box.enqueue("POST", "/tags", QJsonObject{{"id", "A"}}, "A");
    QSignalSpy failures(&box, &SyncOutbox::saveFailed);
    watch().refuse("records-of-the-store");
    watch().take();
    {
        const UserDefaults::Group group(*defaults);
        EXPECT_FALSE(defaults->putRow("records-of-the-store", "R", "r")); // the group rolls back
        const SyncOutbox::Batch batch(box);
        box.enqueue("POST", "/tags", QJsonObject{{"id", "B"}}, "B");
        box.enqueue("POST", "/tags", QJsonObject{{"id", "C"}}, "C");
    }
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(box.lastSaveFailed());
    EXPECT_EQ(entitiesOf(box.ops()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(entitiesOf(stored(signedOut())), QStringList{"A"});
    EXPECT_TRUE(watch().take().isEmpty());

    box.enqueue("POST", "/tags", QJsonObject{{"id", "D"}}, "D");
    EXPECT_FALSE(box.lastSaveFailed());
    EXPECT_EQ(stored(signedOut()), box.ops());
    QStringList written;
    for (qsizetype i = 1; i < box.ops().size(); ++i)
        written << "put " + signedOut() + ' ' + box.ops()[i].id;
    EXPECT_EQ(watch().take(), written);
}

// Without a database no group ever commits: every save is told as failed, and the
// queue still works in memory.
TEST_F(OutboxQueue, WithoutADatabaseEverySaveIsToldAsFailed)
{
    SqliteUserDefaults missing(dir.filePath("no-such-folder/defaults.sqlite"));
    ASSERT_FALSE(missing.isOpen());
    SyncOutbox::Dependencies d = deps();
    d.defaults = &missing;
    SyncOutbox box(d);
    QSignalSpy failures(&box, &SyncOutbox::saveFailed);
    box.enqueue("POST", "/tags", QJsonObject{{"id", "A"}}, "A");
    {
        const SyncOutbox::Batch batch(box);
        box.enqueue("POST", "/tags", QJsonObject{{"id", "B"}}, "B");
    }
    EXPECT_EQ(failures.count(), 2);
    EXPECT_TRUE(box.lastSaveFailed());
    EXPECT_EQ(entitiesOf(box.ops()), (QStringList{"A", "B"}));
}

// ---- the file of earlier versions ----

TEST_F(OutboxQueue, AnOldFileIsImportedOnceAndThenDeleted)
{
    struct Case
    {
        QString userId;
        QString fileName;
    };
    const Case cases[] = {{"", anonName}, {"U1", "sync-outbox-U1.json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        if (c.userId.isEmpty())
            defaults->remove(SettingsKeys::authUserId);
        else
            defaults->setString(SettingsKeys::authUserId, c.userId);
        write(c.fileName, arrayOf({record("A1", "a1"), record("A2", "a2")}));

        SyncOutbox& box = makeOutbox();
        EXPECT_EQ(box.collection(), ofUser(c.userId));
        EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1", "A2"}));
        EXPECT_EQ(stored(ofUser(c.userId)), box.ops());
        EXPECT_FALSE(QFile::exists(file(c.fileName)));
        outbox.reset();
        EXPECT_EQ(idsOf(makeOutbox().ops()), (QStringList{"A1", "A2"}));
        outbox.reset();
    }
}

// A kill after the import committed and before the file was deleted: the next
// start imports it again, and adds nothing twice.
TEST_F(OutboxQueue, AnImportRepeatedAfterACrashAddsNothingTwice)
{
    store(signedOut(), {op("A1", "a1"), op("A2", "a2")});
    write(anonName, arrayOf({record("A1", "a1"), record("A2", "a2")}));
    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1", "A2"}));
    EXPECT_EQ(storedIds(signedOut()), (QStringList{"A1", "A2"}));
    EXPECT_FALSE(QFile::exists(file(anonName)));
}

// The file goes only once its operations are safely in rows.
TEST_F(OutboxQueue, AnImportThatDidNotCommitKeepsTheFile)
{
    const QByteArray original = arrayOf({record("A1", "a1")});
    write(anonName, original);
    watch().refuse(signedOut());
    SyncOutbox& box = makeOutbox();
    EXPECT_TRUE(box.lastSaveFailed());
    EXPECT_EQ(read(anonName), original);
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());

    watch().allow();
    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    EXPECT_EQ(entitiesOf(stored(signedOut())), (QStringList{"a1", "G"}));
    EXPECT_FALSE(QFile::exists(file(anonName)));
}

// A file that exists but cannot be read now is neither counted as empty nor
// replaced: its operations come in at a later start, in front of what was
// queued meanwhile.
TEST_F(OutboxQueue, AnOldFileThatCannotBeReadIsLeftForALaterStart)
{
    const QByteArray original = arrayOf({record("L1", "l1"), record("L2", "l2")});
    struct Case
    {
        const char* name;
        std::function<void()> startWhileUnreadable;
        std::function<bool()> untouched;
        std::function<void()> makeReadable;
    };
    const Case cases[] = {
        {"a folder at its path",
         [&] {
             QDir(dir.path()).mkdir(anonName);
             makeOutbox();
         },
         [&] { return QFileInfo(file(anonName)).isDir(); },
         [&] {
             QDir(dir.path()).rmdir(anonName);
             write(anonName, original);
         }},
        {"a failing read",
         [&] {
             write(anonName, original);
             // A flush still running holds a file handle that would free up inside.
             ASSERT_TRUE(defaults->flushToDisk());
             withoutFileHandles([&] { makeOutbox(); });
         },
         [&] { return read(anonName) == original; }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.startWhileUnreadable();
        EXPECT_EQ(outbox->pendingCount(), 0);
        outbox->enqueue("POST", "/tags", QJsonObject{{"id", "N"}}, "N");
        EXPECT_TRUE(c.untouched()) << "the next change leaves the file alone";
        EXPECT_EQ(entitiesOf(stored(signedOut())), QStringList{"N"});

        outbox.reset();
        c.makeReadable();
        SyncOutbox& later = makeOutbox();
        EXPECT_EQ(entitiesOf(later.ops()), (QStringList{"l1", "l2", "N"}));
        EXPECT_EQ(stored(signedOut()), later.ops());
        EXPECT_FALSE(QFileInfo::exists(file(anonName)));

        outbox.reset();
        ASSERT_TRUE(defaults->removeRows(signedOut()));
    }
}

// An unreadable operation of the file costs only itself, and the file's bytes are
// kept aside before the file goes.
TEST_F(OutboxQueue, UnreadableOperationOfAnOldFileIsSkippedAndTheFileKeptAside)
{
    QJsonObject broken = record("B", "E2");
    broken.remove("entityId");
    const QByteArray original = arrayOf({record("A", "E1"), broken, record("C", "E3")});
    write(anonName, original);

    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A", "C"}));
    EXPECT_EQ(storedIds(signedOut()), (QStringList{"A", "C"}));
    const QStringList copies = filesMatching("sync-outbox-anon.json.damaged-*");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(read(copies[0]), original);
    EXPECT_FALSE(QFile::exists(file(anonName)));

    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    EXPECT_EQ(read(copies[0]), original); // the copy is never touched again

    // reading the same damage again keeps one copy; different damage gets its own
    outbox.reset();
    write(anonName, original);
    EXPECT_EQ(makeOutbox().pendingCount(), 3) << "nothing twice";
    EXPECT_EQ(filesMatching("sync-outbox-anon.json.damaged-*").size(), 1);
    outbox.reset();
    write(anonName, "[not json");
    SyncOutbox& again = makeOutbox();
    EXPECT_EQ(again.pendingCount(), 3);
    EXPECT_EQ(filesMatching("sync-outbox-anon.json.damaged-*").size(), 2);
}

// An old file that holds no queue at all (1 GB, most of it never written) is not
// read whole: it is kept aside under a second name, costing no copy, and is not
// met again.
TEST_F(OutboxQueue, AnOldFileThatHoldsNoQueueIsKeptAsideWithoutBeingReadWhole)
{
    const qint64 huge = qint64(1) << 30;
    ASSERT_TRUE(makeSparseFile(file(anonName), huge));
    const qint64 memoryBefore = peakMemory();
    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(box.pendingCount(), 0);
    EXPECT_LT(peakMemory() - memoryBefore, 256 << 20);
    EXPECT_FALSE(QFile::exists(file(anonName)));
    const QStringList kept = filesMatching("sync-outbox-anon.json.damaged-*");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QFileInfo(file(kept[0])).size(), huge) << "every byte is kept";
    EXPECT_LT(allocatedBytes(file(kept[0])), 1 << 20) << "and none copied";

    outbox.reset();
    EXPECT_EQ(makeOutbox().pendingCount(), 0);
    EXPECT_EQ(filesMatching("sync-outbox-anon.json*").size(), 1) << "nothing more to read or keep";
}

TEST_F(OutboxQueue, MissingOrEmptyOldFileIsAnEmptyQueueWithoutCopies)
{
    EXPECT_EQ(makeOutbox().pendingCount(), 0);
    outbox.reset();
    write(anonName, "");
    EXPECT_EQ(makeOutbox().pendingCount(), 0);
    EXPECT_TRUE(filesMatching("*.damaged-*").isEmpty());
}

// ---- following the signed-in user ----

class OutboxRebind : public OutboxFixture
{
protected:
    void signIn(const QString& userId) { defaults->setString(SettingsKeys::authUserId, userId); }
    void signOut() { defaults->remove(SettingsKeys::authUserId); }
};

TEST_F(OutboxRebind, SignInAppendsTheSignedOutOperationsAfterTheUsersOwn)
{
    store(ofUser("U1"), {op("U", "u")});
    store(signedOut(), {op("A1", "a1"), op("A2", "a2")});

    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1", "A2"}));
    signIn("U1");
    QSignalSpy transactions(defaults.get(), &UserDefaults::groupEnded);
    box.rebindToCurrentUser();

    EXPECT_EQ(idsOf(box.ops()), (QStringList{"U", "A1", "A2"}));
    EXPECT_EQ(box.pendingCount(), 3);
    EXPECT_EQ(box.collection(), ofUser("U1"));
    EXPECT_EQ(transactions.count(), 1) << "moved in one transaction";
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());
    EXPECT_EQ(stored(ofUser("U1")), box.ops());

    // a second re-bind without signed-out operations writes nothing
    transactions.clear();
    box.rebindToCurrentUser();
    EXPECT_EQ(box.pendingCount(), 3);
    EXPECT_EQ(transactions.count(), 0);
}

// A signed-out row that cannot be read is kept aside before the signed-out rows go.
TEST_F(OutboxRebind, SignInKeepsAnUnreadableSignedOutRowAside)
{
    store(signedOut(), {op("A1", "a1")});
    ASSERT_TRUE(defaults->putRow(signedOut(), "B", "garbage"));
    signIn("U1");
    SyncOutbox& box = makeOutbox();
    box.rebindToCurrentUser();
    EXPECT_EQ(idsOf(box.ops()), QStringList{"A1"});
    EXPECT_EQ(stored(ofUser("U1")), box.ops());
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());
    EXPECT_EQ(rawRows(OutboxRows::unreadableCollection(signedOut())),
              (QList<std::pair<QString, QByteArray>>{{"B", "garbage"}}));
}

// The old signed-out file holds changes made signed out before the rows: at
// sign-in they go in front of the signed-out rows, and the file goes.
TEST_F(OutboxRebind, SignInAlsoTakesTheOldSignedOutFile)
{
    signIn("U1");
    store(ofUser("U1"), {op("U", "u")});
    store(signedOut(), {op("A2", "a2")});
    write(anonName, arrayOf({record("A1", "a1")}));

    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(idsOf(box.ops()), QStringList{"U"});
    EXPECT_TRUE(QFile::exists(file(anonName))) << "not the user's file";
    box.rebindToCurrentUser();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"U", "A1", "A2"}));
    EXPECT_EQ(stored(ofUser("U1")), box.ops());
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());
    EXPECT_FALSE(QFile::exists(file(anonName)));
}

TEST_F(OutboxRebind, SignOutLeavesTheUsersRowsAndShowsTheSignedOutQueue)
{
    signIn("U1");
    SyncOutbox& box = makeOutbox();
    box.enqueue("POST", "/tasks", QJsonObject{{"id", "T"}}, "T");
    box.enqueue("POST", "/tasks", QJsonObject{{"id", "T2"}}, "T2");
    store(signedOut(), {op("A1", "a1")});

    signOut();
    box.rebindToCurrentUser();
    EXPECT_EQ(box.pendingCount(), 1);
    EXPECT_EQ(box.collection(), signedOut());
    EXPECT_EQ(storedIds(ofUser("U1")).size(), 2);
}

// The signed-out operations stay in their rows until they are safely in the user's.
TEST_F(OutboxRebind, SignedOutRowsSurviveAFailedMove)
{
    store(signedOut(), {op("A1", "a1")});
    const auto before = rawRows(signedOut());
    SyncOutbox& box = makeOutbox();
    watch().refuse(ofUser("U1"));
    signIn("U1");
    box.rebindToCurrentUser();

    EXPECT_TRUE(box.lastSaveFailed());
    EXPECT_EQ(rawRows(signedOut()), before);
    EXPECT_TRUE(rawRows(ofUser("U1")).isEmpty());
    // once the user's rows can be written, the next re-bind moves them over, once
    watch().allow();
    box.rebindToCurrentUser();
    EXPECT_FALSE(box.lastSaveFailed());
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1"}));
    EXPECT_EQ(stored(ofUser("U1")), box.ops());
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());
}

// No user id shares a queue with another or with the signed-out one: not the ids
// that reduced to one file name, not "anon", not one that looks like the name of
// another collection.
TEST_F(OutboxRebind, EveryUserIdHasAQueueOfItsOwn)
{
    const QStringList userIds{"",  "a/b", "a:b",          "a_b",           "anon",
                              ":", "U",   "U.unreadable", ".unreadable:U", "sync-outbox"};
    auto startAs = [&](const QString& userId) -> SyncOutbox& {
        outbox.reset();
        if (userId.isEmpty())
            signOut();
        else
            signIn(userId);
        return makeOutbox();
    };
    ASSERT_TRUE(defaults->putRow(ofUser("U"), "X", "unreadable"));
    for (const QString& userId : userIds)
        startAs(userId).enqueue("POST", "/tags", QJsonObject{{"id", userId}}, "for " + userId);
    for (const QString& userId : userIds) {
        EXPECT_EQ(entitiesOf(startAs(userId).ops()), QStringList{"for " + userId}) << userId.toStdString();
        EXPECT_EQ(entitiesOf(stored(ofUser(userId))), QStringList{"for " + userId}) << userId.toStdString();
    }
    EXPECT_EQ(storedIds(OutboxRows::unreadableCollection(ofUser("U"))), QStringList{"X"});
}

// The old files' names: an id from the server never leaves the app's folder.
TEST_F(OutboxRebind, OldFileNamesReduceTheUserIdToASafeName)
{
    struct Case
    {
        QString userId;
        QString fileName;
    };
    const Case cases[] = {
        {"42", "sync-outbox-42.json"},
        {"../../etc/passwd", "sync-outbox-_._.._etc_passwd.json"},
        {"a/b\\c d", "sync-outbox-a_b_c_d.json"},
    };
    for (const Case& c : cases) {
        const QString path = OutboxLegacyFile::fileForUser(c.userId);
        EXPECT_EQ(QFileInfo(path).fileName(), c.fileName) << c.userId.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << c.userId.toStdString();
    }
    EXPECT_EQ(QFileInfo(OutboxLegacyFile::fileForUser("")).fileName(), anonName);
}

// The old file of a user "anon" was the signed-out file: it is the signed-out
// queue's, never imported as the user's own.
TEST_F(OutboxRebind, AUserNamedAnonDoesNotTakeTheSignedOutFileAsItsOwn)
{
    signIn("anon");
    store(ofUser("anon"), {op("U", "u")});
    write(anonName, arrayOf({record("A1", "a1")}));
    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(idsOf(box.ops()), QStringList{"U"});
    EXPECT_TRUE(QFile::exists(file(anonName)));

    signOut();
    box.rebindToCurrentUser();
    EXPECT_EQ(idsOf(box.ops()), QStringList{"A1"});
    EXPECT_EQ(stored(signedOut()), box.ops());
    EXPECT_FALSE(QFile::exists(file(anonName)));
    EXPECT_EQ(storedIds(ofUser("anon")), QStringList{"U"});
}

// Signing in as "anon" moves the signed-out operations like any sign-in and keeps them.
TEST_F(OutboxRebind, UserIdNamedLikeTheAnonymousFileKeepsItsOperations)
{
    write(anonName, arrayOf({record("A1", "a1")}));
    SyncOutbox& box = makeOutbox();
    signIn("anon");
    box.rebindToCurrentUser();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1"}));
    EXPECT_EQ(stored(ofUser("anon")), box.ops());
    EXPECT_TRUE(rawRows(signedOut()).isEmpty());
    outbox.reset();
    EXPECT_EQ(idsOf(makeOutbox().ops()), (QStringList{"A1"}));
}
