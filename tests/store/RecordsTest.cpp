/*
 * Checks how records turn into JSON and back: which keys are written, which input is refused, and
 * what survives a round trip. `toJson` gives bytes, `parse` turns them into an object the tests
 * can count or alter, and `fromJson` gives an optional that is empty when the record is refused.
 * Equality, hashing and the form of new ids are covered as well.
 */
#include "store/Records.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Malformed text gives an empty object rather than an error, so a typo in a test's JSON looks like
// a record with its required keys missing.
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The title carries quotes, a newline, a backslash, accented letters and an emoji, so the round
// trips also cover escaping and UTF-8. The values are given by position and must follow the field
// order of `TaskModel`.
TaskModel sampleTask()
{
    return TaskModel{QStringLiteral("T1"),
                     QStringLiteral("Write \"docs\"\n\\ ünï 🚀"),
                     QStringLiteral("open"),
                     true,
                     QStringLiteral("2025-03-04T09:15:02.114Z"),
                     QStringLiteral("2025-03-04T09:15:02.114Z"),
                     std::nullopt,
                     3,
                     7,
                     std::nullopt,
                     std::nullopt};
}

// Of the eleven fields, three are optional and unset here, which leaves eight keys. Setting all
// three brings the count to eleven.
TEST(Records, TaskWithoutOptionalsWritesEightKeysAndReadsBackEqual)
{
    const TaskModel t = sampleTask();
    const QJsonObject o = parse(toJson(t));
    EXPECT_EQ(o.size(), 8);
    EXPECT_FALSE(o.contains(QStringLiteral("completedAt")));
    // A refused record comes back as an empty optional, which never equals `t`, so this also
    // checks that decoding succeeded.
    EXPECT_EQ(fromJson<TaskModel>(o), t);

    TaskModel full = t;
    full.completedAt = QStringLiteral("2025-03-04T10:00:00Z");
    full.previousTaskId = QStringLiteral("T0");
    full.tagId = QStringLiteral("P1");
    EXPECT_EQ(parse(toJson(full)).size(), 11);
    EXPECT_EQ(fromJson<TaskModel>(parse(toJson(full))), full);
}

TEST(Records, OpenEntryWritesFourKeysAndNullReadsAsAbsent)
{
    const TimeEntry e{QStringLiteral("E1"), QStringLiteral("T1"), QStringLiteral("2025-03-04T09:15:02.114Z"),
                      std::nullopt,         std::nullopt,         QStringLiteral("2025-03-04T09:15:02.114Z")};
    EXPECT_EQ(parse(toJson(e)).size(), 4);
    // The writer leaves unset values out, so the nulls have to be put in by hand.
    QJsonObject withNull = parse(toJson(e));
    withNull.insert(QStringLiteral("endedAt"), QJsonValue::Null);
    withNull.insert(QStringLiteral("durationMs"), QJsonValue::Null);
    EXPECT_EQ(fromJson<TimeEntry>(withNull), e);

    TimeEntry zero = e;
    zero.endedAt = e.startedAt;
    zero.durationMs = 0; // a present zero is not an absent value
    const QJsonObject o = parse(toJson(zero));
    // The fallback of -1 tells a stored 0 from a missing key, which would also read as 0 by
    // default.
    EXPECT_EQ(o.value(QStringLiteral("durationMs")).toInt(-1), 0);
    EXPECT_EQ(fromJson<TimeEntry>(o), zero);
}

TEST(Records, DecodingRules)
{
    // Holds just the required keys; `fromTaskId` and `reason` are optional and left out.
    const QByteArray base = R"({"id":"S1","toTaskId":"T2","switchedAt":"x","source":"voice"})";
    struct Case
    {
        const char* name;
        QByteArray json;
        bool ok;
    };
    // An optional key may be missing or null, but one of the wrong type makes the whole record
    // fail instead of counting as absent.
    const Case cases[] = {
        {"complete", base, true},
        {"unknown key ignored", R"({"id":"S1","toTaskId":"T2","switchedAt":"x","source":"voice","extra":[1]})", true},
        {"optional null", R"({"id":"S1","fromTaskId":null,"toTaskId":"T2","switchedAt":"x","source":"s"})", true},
        {"missing required", R"({"id":"S1","switchedAt":"x","source":"s"})", false},
        {"null required", R"({"id":"S1","toTaskId":null,"switchedAt":"x","source":"s"})", false},
        {"number for string", R"({"id":1,"toTaskId":"T2","switchedAt":"x","source":"s"})", false},
        {"wrong-typed optional", R"({"id":"S1","reason":5,"toTaskId":"T2","switchedAt":"x","source":"s"})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromJson<SwitchLog>(parse(c.json)).has_value(), c.ok) << c.name;

    // Integers must be whole numbers; booleans must be booleans.
    QJsonObject task = parse(toJson(sampleTask()));
    task.insert(QStringLiteral("sortOrder"), 1.5);
    EXPECT_FALSE(fromJson<TaskModel>(task));
    // Built afresh, or the 1.5 left in `sortOrder` would already cause the refusal and hide what
    // `isActive` does.
    task = parse(toJson(sampleTask()));
    task.insert(QStringLiteral("isActive"), 1);
    EXPECT_FALSE(fromJson<TaskModel>(task));
}

TEST(Records, UnknownKeyIsGoneAfterRewriteAndAnyStatusIsKept)
{
    QJsonObject o = parse(toJson(sampleTask()));
    o.insert(QStringLiteral("status"), QStringLiteral("deleted"));
    o.insert(QStringLiteral("colour"), QStringLiteral("red"));
    const auto t = fromJson<TaskModel>(o);
    // Stops the test here if decoding failed, because the lines below dereference `t`.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->status, QStringLiteral("deleted"));
    EXPECT_FALSE(parse(toJson(*t)).contains(QStringLiteral("colour")));
}

TEST(Records, ArrayDecodesOnlyAsAWhole)
{
    // The first tag is complete and the second lacks `name`. One bad element must make the result
    // empty, not yield a list with P1 alone.
    const QJsonArray arr =
        QJsonDocument::fromJson(
            R"([{"id":"P1","name":"A","colorIndex":1,"createdAt":"c","updatedAt":"u"},{"id":"P2","colorIndex":1,"createdAt":"c","updatedAt":"u"}])")
            .array();
    EXPECT_FALSE(fromJsonArray<TagModel>(arr));
}

TEST(Records, TasksHashByIdOnly)
{
    TaskModel a = sampleTask();
    TaskModel b = a;
    b.title = QStringLiteral("other");
    EXPECT_NE(a, b);
    // Equal hashes for unequal tasks are allowed; the rule is that equal tasks must hash alike.
    EXPECT_EQ(qHash(a), qHash(b));
    const QSet<TaskModel> set{a};
    EXPECT_TRUE(set.contains(a));
    // `b` has the same hash as the stored `a`, but the lookup then compares whole records and the
    // titles differ. A set can therefore hold two versions of one task.
    EXPECT_FALSE(set.contains(b));
}

TEST(Records, NewIdsAreUpperCaseUuids)
{
    // Anchored at both ends, so braces around the id or lower-case digits fail the match.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = newRecordId();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, newRecordId());
}

} // namespace
