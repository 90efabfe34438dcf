#include "store/TasksById.h"

#include <gtest/gtest.h>

namespace {

TaskModel task(const QString& id, const QString& title = {})
{
    TaskModel t;
    t.id = id;
    t.title = title.isEmpty() ? id : title;
    return t;
}

QString titleOf(const TasksById& byId, const QString& id)
{
    const TaskModel* t = byId.find(id);
    return t ? t->title : QStringLiteral("<none>");
}

} // namespace

// Between a change to the list and the next indexing, a lookup must answer from
// the list as it is now: never a task that moved, went or was replaced.
TEST(TasksByIdTest, LookupsFollowTheListWhileItsPositionsAreStale)
{
    QList<TaskModel> tasks{task("A"), task("B"), task("C")};
    TasksById byId(tasks);
    EXPECT_EQ(titleOf(byId, "B"), u"B");
    EXPECT_EQ(titleOf(byId, "X"), u"<none>");

    tasks.removeFirst(); // B and C move up
    tasks.append(task("D"));
    byId.invalidate();
    EXPECT_EQ(titleOf(byId, "A"), u"<none>");
    EXPECT_EQ(titleOf(byId, "B"), u"B");
    EXPECT_EQ(titleOf(byId, "C"), u"C");
    EXPECT_EQ(titleOf(byId, "D"), u"D");
    EXPECT_EQ(byId.indexOf("C"), 1);

    byId.rebuild();
    EXPECT_EQ(byId.size(), 3);
    EXPECT_EQ(titleOf(byId, "D"), u"D");
    EXPECT_EQ(titleOf(byId, "A"), u"<none>");

    // A task that changed its id in place is found by its new id only.
    tasks[0].id = QStringLiteral("B2");
    byId.invalidate();
    EXPECT_EQ(titleOf(byId, "B"), u"<none>");
    EXPECT_EQ(titleOf(byId, "B2"), u"B");
    byId.update({0});
    EXPECT_EQ(titleOf(byId, "B"), u"<none>");
    EXPECT_EQ(titleOf(byId, "B2"), u"B");
}

TEST(TasksByIdTest, OfTwoTasksWithOneIdTheLaterIsFound)
{
    const QList<TaskModel> tasks{task("A", "first"), task("B"), task("A", "later")};
    TasksById byId(tasks);
    EXPECT_EQ(titleOf(byId, "A"), u"later");
    EXPECT_EQ(byId.size(), 2);
    byId.invalidate();
    EXPECT_EQ(titleOf(byId, "A"), u"later");
    EXPECT_TRUE(TasksById().isEmpty());
    EXPECT_FALSE(TasksById().find("A"));
}
