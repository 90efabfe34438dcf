#include "OutboxFixture.h"

#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QSignalSpy>

using Op = SyncOutbox::Op;

namespace {

const QString anonName = QStringLiteral("sync-outbox-anon.json");

QJsonObject record(const QString& id, const QString& entityId)
{
    return QJsonObject{{"id", id}, {"method", "POST"}, {"path", "/tasks"}, {"entityId", entityId},
                       {"createdAt", "2025-03-04T09:00:00.000Z"}};
}

QByteArray arrayOf(const QJsonArray& records)
{
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

QStringList idsOf(const QList<Op>& ops)
{
    QStringList ids;
    for (const Op& op : ops)
        ids << op.id;
    return ids;
}

} // namespace

using OutboxQueue = OutboxFixture;

TEST_F(OutboxQueue, EnqueueWritesThePrivateFileWithExactBodyBytes)
{
    SyncOutbox& box = makeOutbox();
    QSignalSpy counts(&box, &SyncOutbox::pendingCountChanged);
    EXPECT_FALSE(QFile::exists(file(anonName)));

    box.enqueue("POST", "/tasks", QJsonObject{{"id", "T1"}, {"title", "Ünïcode \"quoted\""}}, "T1");
    box.append(box.makeOp("DELETE", "/tasks/T1", std::nullopt, "T1"));

    EXPECT_EQ(box.pendingCount(), 2);
    EXPECT_EQ(counts.count(), 2);
    ASSERT_TRUE(QFile::exists(file(anonName)));
    const auto perms = QFileInfo(file(anonName)).permissions();
    EXPECT_EQ(perms & (QFile::ReadOwner | QFile::WriteOwner), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(perms & 0x0077, 0); // nothing for group or others

    const QJsonArray array = readArray(anonName);
    ASSERT_EQ(array.size(), 2);
    const QJsonObject post = array[0].toObject();
    EXPECT_EQ(post["method"].toString(), "POST");
    EXPECT_EQ(post["entityId"].toString(), "T1");
    EXPECT_EQ(post["createdAt"].toString(), "2025-03-04T09:00:00.000Z");
    EXPECT_EQ(post["serverFailures"].toInt(-1), 0);
    EXPECT_FALSE(post.contains("serverFailingSince"));
    EXPECT_EQ(post["droppedTag"], QJsonValue(false));
    const QByteArray body = QByteArray::fromBase64(post["body"].toString().toLatin1());
    EXPECT_EQ(body, box.ops()[0].body.value());
    EXPECT_EQ(QJsonDocument::fromJson(body).object()["title"].toString(), QString::fromUtf8("Ünïcode \"quoted\""));
    EXPECT_FALSE(array[1].toObject().contains("body")); // a DELETE has none
    // ids are upper-case UUIDs, one per operation
    EXPECT_EQ(box.ops()[0].id.size(), 36);
    EXPECT_EQ(box.ops()[0].id, box.ops()[0].id.toUpper());
    EXPECT_NE(box.ops()[0].id, box.ops()[1].id);
}

TEST_F(OutboxQueue, ClearDeletesTheFile)
{
    SyncOutbox& box = makeOutbox();
    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    ASSERT_TRUE(QFile::exists(file(anonName)));
    box.clear();
    EXPECT_EQ(box.pendingCount(), 0);
    EXPECT_FALSE(QFile::exists(file(anonName)));
}

TEST_F(OutboxQueue, FileRoundTripKeepsEveryField)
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

    const SyncOutbox::Decoded decoded = SyncOutbox::decode(SyncOutbox::encode({a, b}));
    EXPECT_FALSE(decoded.damaged);
    ASSERT_EQ(decoded.ops.size(), 2);
    EXPECT_EQ(decoded.ops[0], a);
    EXPECT_EQ(decoded.ops[1], b);

    // "serverFailingSince" counts seconds from 2001-01-01 UTC
    const QJsonObject first = QJsonDocument::fromJson(SyncOutbox::encode({a})).array()[0].toObject();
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
        {"complete", [](QJsonObject&) {}, true},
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
        const auto decoded = SyncOutbox::decode(arrayOf({o}));
        EXPECT_EQ(decoded.ops.size(), c.readable ? 1 : 0) << c.name;
        EXPECT_EQ(decoded.damaged, !c.readable) << c.name;
        if (c.readable) {
            EXPECT_EQ(decoded.ops[0].serverFailures, 0) << c.name;
            EXPECT_FALSE(decoded.ops[0].serverFailingSince) << c.name;
            EXPECT_FALSE(decoded.ops[0].droppedTag) << c.name;
        }
    }
}

// One unreadable operation costs only itself, and the file's bytes are kept
// aside before the outbox rewrites it.
TEST_F(OutboxQueue, UnreadableOperationIsSkippedAndTheFileKeptAside)
{
    QJsonObject broken = record("B", "E2");
    broken.remove("entityId");
    const QByteArray original = arrayOf({record("A", "E1"), broken, record("C", "E3")});
    write(anonName, original);

    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A", "C"}));
    const QStringList copies = filesMatching("sync-outbox-anon.json.damaged-*");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(read(copies[0]), original);

    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    EXPECT_EQ(readArray(anonName).size(), 3);
    EXPECT_EQ(read(copies[0]), original); // the copy is never touched again

    // reading the same damage again keeps one copy; different damage gets its own
    outbox.reset();
    write(anonName, original);
    makeOutbox();
    EXPECT_EQ(filesMatching("sync-outbox-anon.json.damaged-*").size(), 1);
    outbox.reset();
    write(anonName, "[not json");
    SyncOutbox& again = makeOutbox();
    EXPECT_EQ(again.pendingCount(), 0);
    EXPECT_EQ(filesMatching("sync-outbox-anon.json.damaged-*").size(), 2);
}

TEST_F(OutboxQueue, MissingOrEmptyFileIsAnEmptyQueueWithoutCopies)
{
    EXPECT_EQ(makeOutbox().pendingCount(), 0);
    outbox.reset();
    write(anonName, "");
    EXPECT_EQ(makeOutbox().pendingCount(), 0);
    EXPECT_TRUE(filesMatching("*.damaged-*").isEmpty());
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
        batch.append({"POST", "/dictionaries", QJsonObject{{"id", QString::number(i)}, {"tagId", QJsonValue::Null}}, QString::number(i)});
    batch.append({"DELETE", "/dictionaries/7", std::nullopt, "7"});

    SyncOutbox& box = makeOutbox();
    box.enqueue("POST", "/tags", QJsonObject{{"id", "G"}}, "G");
    QSignalSpy counts(&box, &SyncOutbox::pendingCountChanged);
    const quint64 before = box.fileWrites();
    box.enqueue(batch);
    EXPECT_EQ(box.fileWrites() - before, 1u);
    EXPECT_EQ(counts.count(), 1);

    // the same queue as one call per operation
    QTemporaryDir other;
    Paths::setAppDataDirForTesting(other.path());
    SyncOutbox single(deps());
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
    EXPECT_EQ(SyncOutbox::decode(read(anonName)).ops, box.ops());
}

// ---- following the signed-in user ----

class OutboxRebind : public OutboxFixture
{
protected:
    void signIn(const QString& userId) { defaults->setString(SyncOutbox::userIdKey, userId); }
    void signOut() { defaults->remove(SyncOutbox::userIdKey); }
};

TEST_F(OutboxRebind, SignInAppendsTheSignedOutOperationsAfterTheUsersOwn)
{
    write("sync-outbox-U1.json", arrayOf({record("U", "u")}));
    write(anonName, arrayOf({record("A1", "a1"), record("A2", "a2")}));

    SyncOutbox& box = makeOutbox();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1", "A2"}));
    signIn("U1");
    box.rebindToCurrentUser();

    EXPECT_EQ(idsOf(box.ops()), (QStringList{"U", "A1", "A2"}));
    EXPECT_EQ(box.pendingCount(), 3);
    EXPECT_FALSE(QFile::exists(file(anonName)));
    EXPECT_EQ(idsOf(SyncOutbox::decode(read("sync-outbox-U1.json")).ops), (QStringList{"U", "A1", "A2"}));

    // a second re-bind without signed-out operations changes nothing
    const QByteArray bytes = read("sync-outbox-U1.json");
    box.rebindToCurrentUser();
    EXPECT_EQ(box.pendingCount(), 3);
    EXPECT_EQ(read("sync-outbox-U1.json"), bytes);
}

TEST_F(OutboxRebind, SignOutLeavesTheUsersFileAndShowsTheAnonymousQueue)
{
    signIn("U1");
    SyncOutbox& box = makeOutbox();
    box.enqueue("POST", "/tasks", QJsonObject{{"id", "T"}}, "T");
    box.enqueue("POST", "/tasks", QJsonObject{{"id", "T2"}}, "T2");
    write(anonName, arrayOf({record("A1", "a1")}));

    signOut();
    box.rebindToCurrentUser();
    EXPECT_EQ(box.pendingCount(), 1);
    EXPECT_EQ(box.fileName(), file(anonName));
    EXPECT_EQ(readArray("sync-outbox-U1.json").size(), 2);
}

// The signed-out operations stay in their file until they are safely in the user's.
TEST_F(OutboxRebind, AnonymousFileSurvivesAFailedWriteOfTheUsersFile)
{
    write(anonName, arrayOf({record("A1", "a1")}));
    SyncOutbox& box = makeOutbox();
    QDir(dir.path()).mkdir("sync-outbox-U1.json"); // cannot be replaced by a file
    signIn("U1");
    box.rebindToCurrentUser();

    EXPECT_EQ(read(anonName), arrayOf({record("A1", "a1")}));
    // once the user's file can be written, the next re-bind moves them over
    QDir(dir.path()).rmdir("sync-outbox-U1.json");
    box.rebindToCurrentUser();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1"}));
    EXPECT_FALSE(QFile::exists(file(anonName)));
}

TEST_F(OutboxRebind, UserIdIsReducedToASafeFileName)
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
        signIn(c.userId);
        const QString path = SyncOutbox::fileForUser(c.userId);
        EXPECT_EQ(QFileInfo(path).fileName(), c.fileName) << c.userId.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << c.userId.toStdString();
    }
    EXPECT_EQ(QFileInfo(SyncOutbox::fileForUser("")).fileName(), anonName);
}

// A user id that reduces to the anonymous name must not delete the queue it merges into.
TEST_F(OutboxRebind, UserIdNamedLikeTheAnonymousFileKeepsItsOperations)
{
    write(anonName, arrayOf({record("A1", "a1")}));
    SyncOutbox& box = makeOutbox();
    signIn("anon");
    box.rebindToCurrentUser();
    EXPECT_EQ(idsOf(box.ops()), (QStringList{"A1"}));
    EXPECT_TRUE(QFile::exists(file(anonName)));
}
