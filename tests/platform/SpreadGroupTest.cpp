// A group whose writes are made over the next turns: one transaction all the same,
// seen whole by its own reads, and committed before anything else uses the store.
#include "platform/SqliteUserDefaults.h"

#include "DefaultsFileTest.h"

#include "support/EventLoop.h"
#include "support/RowIds.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SpreadGroupTest : public DefaultsFileTest
{
protected:
    // Rows and a large value, enough to take several turns.
    static void writeMany(UserDefaults& d)
    {
        for (int i = 0; i < 3000; ++i)
            EXPECT_TRUE(d.putRow(QStringLiteral("c"), QStringLiteral("r%1").arg(i), QByteArray(2000, 'x')));
        EXPECT_TRUE(d.setData(QStringLiteral("big"), QByteArray(40 * SqliteUserDefaults::chunkSize, 'b')));
    }
};

TEST_F(SpreadGroupTest, ItsWritesCommitTogetherOverLaterTurns)
{
    SqliteUserDefaults d(path());
    QSignalSpy ended(&d, &UserDefaults::groupEnded);
    QSignalSpy changed(&d, &UserDefaults::changed);
    {
        const UserDefaults::Group group(d, UserDefaults::Group::OverTurns);
        d.putRow(QStringLiteral("first"), QStringLiteral("r"), "x");
        EXPECT_EQ(rowIds(d, QStringLiteral("first")), QStringList{"r"}) << "its own reads see its writes";
        writeMany(d);
    }
    EXPECT_EQ(ended.count(), 0) << "not committed within the turn that wrote it";
    SqliteUserDefaults other(path());
    EXPECT_TRUE(rowIds(other, QStringLiteral("c")).isEmpty());
    EXPECT_FALSE(other.contains(QStringLiteral("big")));

    int turns = 0;
    while (ended.isEmpty() && turns < 10000) {
        QCoreApplication::processEvents(); // one turn
        ++turns;
        const qsizetype seen = rowIds(other, QStringLiteral("c")).size();
        EXPECT_TRUE(seen == 0 || (seen == 3000 && !ended.isEmpty())) << seen << " rows seen";
    }
    EXPECT_GE(turns, 2) << "the writes and the commit in turns after the group's";
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), u"big");
    EXPECT_EQ(rowIds(other, QStringLiteral("c")).size(), 3000);
    EXPECT_EQ(rowIds(other, QStringLiteral("first")), QStringList{"r"});
    EXPECT_EQ(other.data(QStringLiteral("big")), QByteArray(40 * SqliteUserDefaults::chunkSize, 'b'));
}

// Whatever comes next (a read, a write, a group of its own) first has the spread
// group committed, so it commits after it, on its own, and its rows come after.
TEST_F(SpreadGroupTest, AnythingElseFirstHasItCommitted)
{
    struct Case
    {
        const char* name;
        std::function<void(UserDefaults&)> next;
    };
    const Case cases[] = {
        {"a group",
         [](UserDefaults& d) {
             const UserDefaults::Group group(d);
             d.putRow(QStringLiteral("c"), QStringLiteral("after"), "a");
         }},
        {"a write", [](UserDefaults& d) { d.putRow(QStringLiteral("c"), QStringLiteral("after"), "a"); }},
        {"a value", [](UserDefaults& d) { d.setString(QStringLiteral("after"), QStringLiteral("a")); }},
        {"a read", [](UserDefaults& d) { d.contains(QStringLiteral("after")); }},
        {"another spread group",
         [](UserDefaults& d) {
             const UserDefaults::Group group(d, UserDefaults::Group::OverTurns);
             d.putRow(QStringLiteral("c"), QStringLiteral("after"), "a");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        const QString file = fresh.filePath(QStringLiteral("defaults.sqlite"));
        SqliteUserDefaults d(file);
        QSignalSpy ended(&d, &UserDefaults::groupEnded);
        {
            const UserDefaults::Group group(d, UserDefaults::Group::OverTurns);
            writeMany(d);
        }
        QCoreApplication::processEvents(); // a slice or so
        ASSERT_EQ(ended.count(), 0);

        c.next(d);

        ASSERT_GE(ended.count(), 1);
        EXPECT_TRUE(ended.at(0).at(0).toBool());
        SqliteUserDefaults other(file);
        const QStringList ids = rowIds(other, QStringLiteral("c"));
        EXPECT_EQ(ids.size() - ids.count(QStringLiteral("after")), 3000) << "committed whole";
        if (ids.contains(QStringLiteral("after")))
            EXPECT_EQ(ids.last(), u"after");
        ASSERT_TRUE(processEventsUntil([&] { return !ended.isEmpty() && ended.last().at(0).toBool(); }));
    }
}

// A spread group that cannot begin writes nothing, as any group.
TEST_F(SpreadGroupTest, OneThatCannotBeginWritesNothing)
{
    SqliteUserDefaults d(path());
    QSignalSpy ended(&d, &UserDefaults::groupEnded);
    {
        SqliteUserDefaults holder(path());
        holder.beginGroup(); // holds the write lock past the wait
        const UserDefaults::Group group(d, UserDefaults::Group::OverTurns);
        d.putRow(QStringLiteral("c"), QStringLiteral("r"), "x");
        holder.endGroup();
    }
    ASSERT_TRUE(processEventsUntil([&] { return !ended.isEmpty(); }));
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    SqliteUserDefaults other(path());
    EXPECT_TRUE(rowIds(other, QStringLiteral("c")).isEmpty());
}

} // namespace
