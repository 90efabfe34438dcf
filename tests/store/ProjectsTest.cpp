/*
 * Creates, deletes and assigns projects on a store and follows each change to the places it has to
 * reach: the records in memory, the settings writes grouped in one transaction, and the requests
 * queued for the server. recorder lists the writes between begin and commit, and queued() gives
 * each request as text with its method, path and body. Both are compared as exact lists, so an
 * extra write or request fails a test just as a lacking one does.
 */
#include "SyncedStoreFixture.h"
#include "store/StoreProjects.h"
#include "store/TaskLifecycle.h"
#include "store/ViewedDays.h"

#include "platform/SettingsKeys.h"

namespace {

using ProjectsTest = SyncedStoreFixture;

TagModel project(const QString& id)
{
    return TagModel{id, QStringLiteral("Project ") + id, 0, stamp(), stamp()};
}

TaskModel tagged(const QString& id, const QString& tagId)
{
    TaskModel t = task(id);
    t.tagId = tagId;
    return t;
}

TEST_F(ProjectsTest, CreateTagColoursWrapAtTenAndNamesAreKeptAsGiven)
{
    QList<TagModel> ten, eleven;
    for (int i = 0; i < 11; ++i)
        (i < 10 ? ten : eleven) << project(QString::number(i));
    // Up to here eleven holds only the last project; with the ten in front, the loop below runs on
    // 0, 10 and 11 existing projects. The new colour is that count modulo ten: 0, 0 and 1.
    eleven = ten + eleven;
    for (const auto& [existing, colour] : {std::pair{QList<TagModel>{}, 0}, std::pair{ten, 0}, std::pair{eleven, 1}}) {
        Store& s = openWith({}, {}, {}, existing);
        const QString id = s.projects().createTag(QStringLiteral("Search"));
        const TagModel tag = s.tagsById().value(id);
        EXPECT_EQ(tag.colorIndex, colour);
        EXPECT_EQ(tag.createdAt, stamp());
        EXPECT_EQ(tag.updatedAt, stamp());
        EXPECT_EQ(recorder->takeEvents(), QStringList({"begin", "set " + SettingsKeys::tags, "commit"}));
        EXPECT_EQ(stored<TagModel>(SettingsKeys::tags), s.tags());
        // The number fills %1 first; the two-argument arg then fills %2, used for both dates, and
        // %3 in one pass. The keys stand in alphabetical order because QJsonObject keeps them
        // sorted.
        EXPECT_EQ(
            queued(),
            QStringList(
                {QStringLiteral(
                     R"(POST /tags {"colorIndex":%1,"createdAt":"%2","id":"%3","name":"Search","updatedAt":"%2"})")
                     .arg(colour)
                     .arg(stamp(), id)}));
        EXPECT_EQ(suppression->suppressUntil(), at("2024-05-02T12:00:08.000Z"));
    }
    Store& s = open();
    // Equal names are allowed and yield separate projects, and the surrounding spaces are not
    // trimmed.
    EXPECT_NE(s.projects().createTag(QStringLiteral(" Same ")), s.projects().createTag(QStringLiteral(" Same ")));
    EXPECT_EQ(s.tags().last().name, QStringLiteral(" Same "));
}

TEST_F(ProjectsTest, DeleteTagQueuesTermDeletionsThenTheProjectThenEachTaskThatLostIt)
{
    DictionaryManager& dict = makeDictionary();
    // T1, T3 and T4 are in the project to be deleted; T2 without a project and T5 in Q must cause
    // no request.
    Store& s = openWith({tagged("T1", "P"), task("T2"), tagged("T3", "P"), tagged("T4", "P"), tagged("T5", "Q")}, {},
                        {}, {project("P"), project("Q")});
    const QString personal = dict.addEntry(QStringLiteral("indexer"), QString());
    const QString term1 = dict.addProjectEntry(QStringLiteral("P"), QStringLiteral("shard"), QString());
    const QString term2 = dict.addProjectEntry(QStringLiteral("P"), QStringLiteral("replica"), QStringLiteral("copy"));
    dict.setActiveTagId(QStringLiteral("P"));
    dict.save();
    // Drops the writes and requests made by the setup, so the lists below hold only what deleteTag
    // does.
    forgetSideEffects();

    s.projects().deleteTag(QStringLiteral("P"));

    EXPECT_EQ(s.tags(), QList<TagModel>({project("Q")}));
    for (const char* id : {"T1", "T3", "T4"}) {
        EXPECT_FALSE(s.tasksById().value(id).tagId) << id;
        EXPECT_EQ(s.tasksById().value(id).updatedAt, stamp()) << id;
    }
    EXPECT_EQ(s.tasksById().value("T5").tagId, QStringLiteral("Q"));
    ASSERT_EQ(dict.entries().size(), 1);
    EXPECT_EQ(dict.entries().first().id, personal);
    EXPECT_FALSE(dict.activeTagId());
    EXPECT_EQ(recorder->takeEvents(),
              QStringList({"begin", "set " + SettingsKeys::dictionaries, "set " + SettingsKeys::tasks,
                           "set " + SettingsKeys::tags, "commit"}))
        << "the dictionary is written in the same transaction";
    const QString untag = QStringLiteral(R"(PATCH /tasks/%1 {"tagId":null,"updatedAt":"%2"})");
    // Terms go in the order they were added, tasks in list order. The personal entry belongs to no
    // project and is neither removed nor queued.
    EXPECT_EQ(queued(), QStringList({"DELETE /dictionaries/" + term1, "DELETE /dictionaries/" + term2, "DELETE /tags/P",
                                     untag.arg("T1", stamp()), untag.arg("T3", stamp()), untag.arg("T4", stamp())}));
    // All six requests reach the stored outbox in one write.
    EXPECT_EQ(outboxWrites(), 1u);

    // The deleted project was the active one: the next task joins no project.
    EXPECT_FALSE(s.tasksById().value(*s.lifecycle().startTask(QStringLiteral("next"))).tagId);
}

TEST_F(ProjectsTest, DeleteTagOfAnUnknownIdStillQueuesItsDeletion)
{
    Store& s = openWith({task("T1")});
    s.projects().deleteTag(QStringLiteral("ghost"));
    EXPECT_EQ(queued(), QStringList({"DELETE /tags/ghost"}));
    // The dictionaries are written even though nothing in them changed; tasks and tags are not.
    EXPECT_EQ(recorder->takeEvents(), QStringList({"begin", "set " + SettingsKeys::dictionaries, "commit"}))
        << "no record changed";
}

TEST_F(ProjectsTest, AssignTagSetsOrClearsWithoutCheckingTheProject)
{
    struct Case
    {
        const char* name;
        TaskModel before;
        std::optional<QString> tagId;
        QString body;
    };
    // Clearing sends an explicit null, not a body without the key. The third case leaves the
    // task's project as it was, yet updatedAt is stamped and a PATCH queued; the fourth stores an
    // id that has no project behind it.
    const Case cases[] = {
        {"into a project", task("T"), QStringLiteral("P"), R"({"tagId":"P","updatedAt":"%1"})"},
        {"out of a project", tagged("T", "P"), std::nullopt, R"({"tagId":null,"updatedAt":"%1"})"},
        {"absent on a task without one", task("T"), std::nullopt, R"({"tagId":null,"updatedAt":"%1"})"},
        {"a project nobody has", task("T"), QStringLiteral("ghost"), R"({"tagId":"ghost","updatedAt":"%1"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store& s = openWith({c.before}, {}, {}, {project("P")});
        s.projects().assignTag(QStringLiteral("T"), c.tagId);
        EXPECT_EQ(s.tasks().first().tagId, c.tagId);
        EXPECT_EQ(s.tasks().first().updatedAt, stamp());
        EXPECT_EQ(s.days().tasksToShow().size(), 1) << "touched today, so shown today";
        EXPECT_EQ(recorder->takeEvents(), QStringList({"begin", "set " + SettingsKeys::tasks, "commit"}));
        EXPECT_EQ(queued(), QStringList({"PATCH /tasks/T " + c.body.arg(stamp())}));
    }
}

TEST_F(ProjectsTest, ANewTaskJoinsTheActiveProjectOnlyWhileItExists)
{
    DictionaryManager& dict = makeDictionary();
    Store& s = openWith({}, {}, {}, {project("P")});
    EXPECT_FALSE(s.projects().activeProjectTagId());
    dict.setActiveTagId(QStringLiteral("P"));
    EXPECT_EQ(s.projects().activeProjectTagId(), QStringLiteral("P"));
    const QString id = *s.lifecycle().startTask(QStringLiteral("in P"));
    EXPECT_EQ(s.tasksById().value(id).tagId, QStringLiteral("P"));
    EXPECT_TRUE(queued().at(0).contains(R"("tagId":"P")"));

    // An id can be made active although the store has no such project; activeProjectTagId then
    // answers with none, so startTask does not put a dangling id in the task.
    dict.setActiveTagId(QStringLiteral("ghost"));
    EXPECT_FALSE(s.projects().activeProjectTagId());
    EXPECT_FALSE(s.tasksById().value(*s.lifecycle().startTask(QStringLiteral("no project"))).tagId);
}

} // namespace
