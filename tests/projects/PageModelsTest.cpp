// The projects page's and the dictionary page's models over the real store, its
// SQLite file, the outbox and the dictionary: trimming, silent refusals, the
// deletion, the import sheet and the project toggle.
#include "store/StoreProjects.h"
#include "store/SyncedStoreFixture.h"

#include "platform/SettingsKeys.h"
#include "store/BulkTerms.h"
#include "store/TaskLifecycle.h"
#include "support/EventLoop.h"
#include "ui/dictionary/DictionaryPageModel.h"
#include "ui/dictionary/EntryEdit.h"
#include "ui/dictionary/LayoutCost.h"
#include "ui/projects/ProjectPagesServices.h"
#include "ui/projects/ProjectsPageModel.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

using Entry = DictionaryManager::DictEntry;

// A menu's rows as "text=value", " checked" after the checked one.
QStringList menuRows(const QVariantList& rows)
{
    QStringList out;
    for (const QVariant& v : rows) {
        const QVariantMap row = v.toMap();
        out << row.value("text").toString() + u'=' + row.value("value").toString()
                   + (row.value("checked").toBool() ? " checked" : "");
    }
    return out;
}

class PageModelsTest : public SyncedStoreFixture
{
protected:
    void SetUp() override
    {
        SyncedStoreFixture::SetUp();
        open();
        services = std::make_unique<ProjectPagesServices>(*synced, *dictionary, clock);
        projects.setServices(services.get());
        dictionaryPage.setServices(services.get());
    }
    void TearDown() override
    {
        projects.setServices(nullptr);
        dictionaryPage.setServices(nullptr);
        services.reset();
        SyncedStoreFixture::TearDown();
    }

    QStringList projectNames() const
    {
        QStringList out;
        for (const TagModel& t : synced->tags())
            out << t.name;
        return out;
    }
    QStringList outboxPaths() const
    {
        QStringList out;
        for (const SyncOutbox::Op& op : outbox->ops())
            out << op.method + u' ' + op.path;
        return out;
    }
    // The rows' kinds and sections, as the page lists them.
    QStringList dictionaryRows() const
    {
        QStringList out;
        for (int i = 0; i < dictionaryPage.rowCount(); ++i) {
            const QModelIndex at = dictionaryPage.index(i);
            const auto kind = at.data(DictionaryPageModel::KindRole).value<DictionaryPageModel::Kind>();
            const QString name = at.data(DictionaryPageModel::SectionNameRole).toString();
            switch (kind) {
            case DictionaryPageModel::Kind::Label: out << QStringLiteral("label ") + name; break;
            case DictionaryPageModel::Kind::Entry:
                out << QStringLiteral("entry ") + at.data(DictionaryPageModel::TermRole).toString();
                break;
            case DictionaryPageModel::Kind::Add: out << QStringLiteral("add ") + name; break;
            case DictionaryPageModel::Kind::NewProject: out << QStringLiteral("new project"); break;
            }
        }
        return out;
    }

    std::unique_ptr<ProjectPagesServices> services;
    ProjectsPageModel projects;
    DictionaryPageModel dictionaryPage;
};

// Spaces and tabs (every Unicode space separator) go from both ends, and so do line
// breaks, as from a task's title; what is empty then is refused without a word.
TEST_F(PageModelsTest, ProjectNamesAreTrimmedOfSpacesAndTabsAndBlankOnesRefused)
{
    const std::pair<QString, QString> kept[] = {
        {"  Design  ", "Design"},
        {"\tDesign\t", "Design"},
        {QStringLiteral("\u00A0Design\u2003\u3000"), "Design"},
        {" Two  words ", "Two  words"},
        {" \nDesign ", "Design"},
    };
    for (const auto& [typed, stored] : kept) {
        projects.setNewName(typed);
        EXPECT_TRUE(projects.canCreate()) << typed.toStdString();
        projects.createProject();
        EXPECT_EQ(synced->tags().last().name, stored);
        EXPECT_TRUE(projects.newName().isEmpty());
    }
    const qsizetype before = synced->tags().size();
    for (const QString& blank :
         {QString(), QStringLiteral("   "), QStringLiteral("\t \t"), QStringLiteral("\u2002\u00A0")}) {
        projects.setNewName(blank);
        EXPECT_FALSE(projects.canCreate());
        projects.createProject();
        EXPECT_EQ(projects.newName(), blank); // the field keeps what was typed
    }
    EXPECT_EQ(synced->tags().size(), before);
}

// The page's one list: the project rows, then, only when there are projects, the
// untagged label and a row per untagged task, its card open where the next goes on.
TEST_F(PageModelsTest, ProjectsPageListsProjectsThenTheUntaggedTasks)
{
    const auto listed = [&] {
        QStringList out;
        for (int i = 0; i < projects.list()->count(); ++i) {
            const QVariantMap row = projects.list()->get(i);
            const int kind = row.value("kind").toInt();
            if (kind == ProjectsPageModel::ProjectRow)
                out << QStringLiteral("project ") + row.value("name").toString();
            else if (kind == ProjectsPageModel::TaskRow)
                out << QStringLiteral("task %1%2%3")
                           .arg(row.value("title").toString(), row.value("first").toBool() ? " first" : "",
                                row.value("last").toBool() ? " last" : "");
            else if (kind == ProjectsPageModel::UntaggedLabelRow)
                out << QStringLiteral("untaggedLabel");
            else
                out << QStringLiteral("unknown kind %1").arg(kind);
        }
        return out;
    };
    synced->lifecycle().startTask(QStringLiteral("Write"));
    processEventsUntil([&] { return projects.untagged().size() == 1; });
    ASSERT_EQ(projects.untagged().size(), 1);
    EXPECT_EQ(listed(), QStringList{}); // no projects: the untagged tasks stay hidden

    projects.setNewName(QStringLiteral("Design"));
    projects.createProject();
    processEventsUntil([&] {
        return listed() == (QStringList{"project Design", "untaggedLabel", "task Write first last"});
    });
    ASSERT_EQ(listed(), (QStringList{"project Design", "untaggedLabel", "task Write first last"}));

    synced->lifecycle().startTask(QStringLiteral("Plan"));
    synced->lifecycle().startTask(QStringLiteral("Review"));
    processEventsUntil([&] { return projects.untagged().size() == 3; });
    ASSERT_EQ(projects.untagged().size(), 3);
    QStringList expected{"project Design", "untaggedLabel"};
    for (const QVariant& v : projects.untagged())
        expected << QStringLiteral("task ") + v.toMap().value("title").toString();
    expected[2] += u" first";
    expected.last() += u" last";
    EXPECT_EQ(listed(), expected);
}

// The rows follow the store; a second project of the same name is made on this page.
TEST_F(PageModelsTest, ProjectsPageFollowsTheStore)
{
    EXPECT_EQ(projects.summary(), QStringLiteral("0 PROJECTS \u00B7 0 ACTIVE"));
    EXPECT_FALSE(projects.hasProjects());
    projects.setNewName(QStringLiteral("Design"));
    projects.createProject();
    projects.setNewName(QStringLiteral("Design"));
    projects.createProject();
    processEventsUntil([&] { return projects.rows().size() == 2; });
    ASSERT_EQ(projects.rows().size(), 2);
    EXPECT_EQ(projectNames(), (QStringList{"Design", "Design"}));
    EXPECT_EQ(synced->tags()[1].colorIndex, 1);
    // The assign menu offers each project by its id, none of them checked.
    EXPECT_EQ(menuRows(projects.assignMenu()),
              (QStringList{"Design=" + synced->tags()[0].id, "Design=" + synced->tags()[1].id}));
    const QVariantMap first = projects.rows().first().toMap();
    EXPECT_EQ(first.value("week").toString(), u"0s");
    EXPECT_EQ(first.value("lastEntry").toString(), u"No entries in the last 30 days");
    EXPECT_EQ(first.value("initials").toString(), u"DE");
    EXPECT_EQ(projects.summary(), QStringLiteral("2 PROJECTS \u00B7 0 ACTIVE"));

    // An open task without a project can be given one.
    const QString task = *synced->lifecycle().startTask(QStringLiteral("Write the report"));
    processEventsUntil([&] { return projects.untagged().size() == 1; });
    ASSERT_EQ(projects.untagged().size(), 1);
    projects.assignProject(task, synced->tags()[0].id);
    processEventsUntil([&] { return projects.untagged().size() == 0; });
    ASSERT_EQ(projects.untagged().size(), 0);
    EXPECT_EQ(projects.rows().first().toMap().value("lastEntry").toString(), u"Active now");
    EXPECT_EQ(projects.summary(), QStringLiteral("2 PROJECTS \u00B7 1 ACTIVE"));
}

// A project whose task holds tracked time: the confirmation names it and says the
// time stays; "Delete" removes the project, the task keeps its entries untagged.
TEST_F(PageModelsTest, DeletingAProjectKeepsItsTasksAndTheirTime)
{
    const QString tagId = synced->projects().createTag(QStringLiteral("Client \"A\""));
    const QString task = *synced->lifecycle().startTask(QStringLiteral("Call"));
    synced->projects().assignTag(task, tagId);
    clock.advance(std::chrono::minutes(30));
    synced->lifecycle().stopActive(task);
    projects.refresh();

    DeleteConfirmation* confirmation = projects.deleteConfirmation();
    projects.requestDelete(tagId);
    ASSERT_TRUE(confirmation->asking());
    EXPECT_EQ(confirmation->title(), QStringLiteral("Delete project?"));
    EXPECT_EQ(confirmation->message(),
              QStringLiteral("Delete the \"Client \"A\"\" project? Its tasks will be left untagged and its voice "
                             "dictionary terms will be removed. This cannot be undone."));
    confirmation->cancel();
    EXPECT_FALSE(confirmation->asking());
    EXPECT_EQ(synced->tags().size(), 1);

    projects.requestDelete(tagId);
    synced->projects().createTag(QStringLiteral("Other")); // the rows change meanwhile: the captured row is deleted
    confirmation->confirm();
    EXPECT_FALSE(confirmation->asking());
    confirmation->confirm(); // answered: nothing more happens
    EXPECT_EQ(projectNames(), QStringList{"Other"});
    ASSERT_EQ(synced->tasks().size(), 1);
    EXPECT_FALSE(synced->tasks()[0].tagId);
    qint64 tracked = 0;
    for (const TimeEntry& e : synced->timeEntries())
        tracked += e.taskId == task ? e.durationMs.value_or(0) : 0;
    EXPECT_EQ(tracked, 30 * 60 * 1000);
    EXPECT_TRUE(outboxPaths().contains(QStringLiteral("DELETE /tags/") + tagId));
}

// A row the page's own action takes away hands the focus on: to the row now at its
// place, else the nearest one above with a control (the untagged label has none),
// else to none; a change from elsewhere hands nothing on.
TEST_F(PageModelsTest, ARowTakenAwayByThePageHandsTheFocusOn)
{
    const QString design = synced->projects().createTag(QStringLiteral("Design"));
    QStringList tasks;
    for (const char* title : {"Plan", "Write", "Review"})
        tasks << *synced->lifecycle().startTask(QString::fromLatin1(title));
    synced->lifecycle().stopActive(tasks.last());
    projects.refresh();
    // rows: Design, the untagged label, Plan, Write, Review
    QSignalSpy handed(&projects, &ProjectsPageModel::focusRowRequested);
    const auto handedTo = [&] {
        projects.refresh();
        return handed.isEmpty() ? -2 : handed.takeLast().at(0).toInt();
    };

    synced->projects().assignTag(tasks[0], design); // elsewhere
    EXPECT_EQ(handedTo(), -2);
    projects.assignProject(tasks[1], design); // Write's place: Review
    EXPECT_EQ(handedTo(), 2);
    projects.assignProject(tasks[2], design); // the last task, and the label with it: up to Design
    EXPECT_EQ(handedTo(), 0);
    projects.requestDelete(design);
    projects.deleteConfirmation()->confirm(); // nothing left
    EXPECT_EQ(handedTo(), -1);
}

// Personal and project add rows: terms and hints trimmed of spaces and tabs, a
// blank term refused (its hint stays), drafts kept per project.
TEST_F(PageModelsTest, DictionaryAddRowsTrimAndRefuseBlankTerms)
{
    const QString a = synced->projects().createTag(QStringLiteral("Alpha"));
    const QString b = synced->projects().createTag(QStringLiteral("Beta"));
    dictionaryPage.setDraftTerm(QString(), QStringLiteral("\t Marvet\u00A0 "));
    dictionaryPage.addTerm(QString());
    dictionaryPage.setDraftTerm(QString(), QStringLiteral("   "));
    dictionaryPage.setDraftHint(QString(), QStringLiteral("kept"));
    dictionaryPage.addTerm(QString());
    EXPECT_EQ(dictionaryPage.draftHint(QString()), u"kept");
    dictionaryPage.setDraftTerm(a, QStringLiteral(" indexer "));
    dictionaryPage.setDraftHint(a, QStringLiteral(" service\t"));
    dictionaryPage.setDraftTerm(b, QStringLiteral("Tovane"));
    dictionaryPage.addTerm(a);
    EXPECT_EQ(dictionaryPage.draftTerm(a), u"");
    EXPECT_EQ(dictionaryPage.draftTerm(b), u"Tovane");
    dictionaryPage.setDraftTerm(QString(), QStringLiteral("Marvet"));
    dictionaryPage.addTerm(QString()); // a term already there is added again

    const QList<Entry> entries = dictionary->entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].term, u"Marvet");
    EXPECT_EQ(entries[0].hint, u"");
    EXPECT_EQ(entries[1].term, u"indexer");
    EXPECT_EQ(entries[1].hint, u"service");
    EXPECT_EQ(entries[1].tagId, a);
    EXPECT_NE(entries[2].id, entries[0].id);
    EXPECT_EQ(dictionaryRows(),
              (QStringList{"label Personal", "entry Marvet", "entry Marvet", "add Personal", "label Alpha",
                           "entry indexer", "add Alpha", "label Beta", "add Beta", "new project"}));
    EXPECT_TRUE(dictionaryPage.index(8).data(DictionaryPageModel::CanAddRole).toBool()); // Beta's draft
    EXPECT_FALSE(dictionaryPage.index(3).data(DictionaryPageModel::CanAddRole).toBool());
}

// A new project dictionary reuses a project of the same name in any letter case and
// always leaves that project active.
TEST_F(PageModelsTest, NewProjectDictionaryReusesANameAndBecomesActive)
{
    const QString design = synced->projects().createTag(QStringLiteral("Design"));
    dictionaryPage.setNewProjectName(QStringLiteral("  dESIGN "));
    dictionaryPage.createProject();
    EXPECT_EQ(synced->tags().size(), 1);
    EXPECT_EQ(dictionary->activeTagId(), design);
    dictionaryPage.setNewProjectName(QStringLiteral(" \t"));
    EXPECT_FALSE(dictionaryPage.canCreateProject());
    dictionaryPage.createProject();
    EXPECT_EQ(dictionaryPage.newProjectName(), u" \t");
    dictionaryPage.setNewProjectName(QStringLiteral("Research"));
    dictionaryPage.createProject();
    ASSERT_EQ(synced->tags().size(), 2);
    EXPECT_EQ(dictionary->activeTagId(), synced->tags()[1].id);
    EXPECT_TRUE(dictionaryPage.newProjectName().isEmpty());
}

// The toggle acts on the state it showed; a toggle drawn before the state changed
// elsewhere changes nothing.
TEST_F(PageModelsTest, TheProjectToggleActsOnTheStateItShows)
{
    const QString a = synced->projects().createTag(QStringLiteral("Alpha"));
    const QString b = synced->projects().createTag(QStringLiteral("Beta"));
    dictionaryPage.toggleActiveProject(a, false);
    EXPECT_EQ(dictionary->activeTagId(), a);
    dictionaryPage.toggleActiveProject(b, false);
    EXPECT_EQ(dictionary->activeTagId(), b);
    // Alpha's toggle still showed "Active": clicking it must not clear Beta.
    dictionaryPage.toggleActiveProject(a, true);
    EXPECT_EQ(dictionary->activeTagId(), b);
    dictionaryPage.toggleActiveProject(b, true);
    EXPECT_FALSE(dictionary->activeTagId());
    const auto stored = QJsonDocument::fromJson(*defaults->data(SettingsKeys::dictionaries)).object();
    EXPECT_FALSE(stored.contains(u"activeTagId"));
}

// Every form the sheet reads: the preview counts what "Import" adds.
TEST_F(PageModelsTest, ImportPreviewCountsEachForm)
{
    BulkImportModel& sheet = *dictionaryPage.importSheet();
    // The sheet as it first opens, empty: nothing to count and nothing to import.
    EXPECT_FALSE(sheet.counting());
    EXPECT_EQ(sheet.previewText(), u"0 entries");
    EXPECT_FALSE(sheet.canImport());

    const std::pair<QString, int> cases[] = {
        {R"(["Marvet", "indexer", "Tovane"])", 3},
        {R"({"Marvet": "team member", "indexer": "service"})", 2},
        {R"([{"term": "Marvet", "hint": "team member"}])", 1},
        {"[\n{\"term\": \"Marvet\"},\n\n{\"hint\": \"no term\"}\n]", 4}, // not JSON entries: its non-blank lines
        {"Marvet (team member)\n\n   \nindexer\n(whole line)", 3},
        {"  \n\t\n", 0},
        {R"(["  ", "ok"])", 1},
    };
    for (const auto& [text, count] : cases) {
        sheet.setText(text);
        EXPECT_EQ(sheet.previewCount(), count) << text.toStdString();
        const int before = dictionary->count();
        sheet.setShown(true);
        const bool blank = !sheet.canImport();
        sheet.importPasted();
        ASSERT_TRUE(processEventsUntil([&] { return !sheet.importing(); }));
        if (blank) { // "Import" is disabled and does nothing
            EXPECT_EQ(dictionary->count(), before);
            continue;
        }
        EXPECT_EQ(dictionary->count() - before, count) << text.toStdString();
        EXPECT_EQ(sheet.doneCount(), count);
        EXPECT_TRUE(sheet.text().isEmpty());
        EXPECT_FALSE(sheet.shown());
    }
    // The same text twice adds every term twice.
    sheet.setText(QStringLiteral("again"));
    sheet.importPasted();
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.importing(); }));
    sheet.setText(QStringLiteral("again"));
    sheet.importPasted();
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.importing(); }));
    const auto all = dictionary->entries();
    EXPECT_EQ(std::count_if(all.cbegin(), all.cend(), [](const Entry& e) { return e.term == u"again"; }), 2);
    EXPECT_EQ(sheet.doneTitle(), u"Imported 1 entry");
    ASSERT_TRUE(processEventsUntil([&] { return sheet.showDone(); }));
}

// A text too long for the editor is read on a worker, the sheet showing its first
// lines meanwhile; a text past a limit cannot be imported, and the sheet names the
// limit; skipped lines are counted before and after the import.
TEST_F(PageModelsTest, TheSheetReadsALongTextAsideAndRefusesOnePastALimit)
{
    BulkImportModel& sheet = *dictionaryPage.importSheet();
    QStringList lines;
    for (int i = 0; i < BulkTerms::maxTerms + 1; ++i)
        lines << QStringLiteral("term%1 (hint %1)").arg(i);
    sheet.setShown(true);
    sheet.setText(lines.join(u'\n'));
    EXPECT_TRUE(sheet.large());
    EXPECT_TRUE(sheet.counting()) << "read on a worker, not here";
    EXPECT_EQ(sheet.previewText(), u"Counting\u2026");
    EXPECT_FALSE(sheet.canImport());
    EXPECT_EQ(sheet.head(), QStringList(lines.mid(0, BulkImportModel::headLines)).join(u'\n'));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.counting(); }));
    EXPECT_EQ(sheet.previewCount(), 5001);
    EXPECT_TRUE(sheet.refused());
    EXPECT_EQ(sheet.notice(), u"This text holds 5,001 terms; one import takes at most 5,000.");
    EXPECT_FALSE(sheet.canImport());
    sheet.importPasted();
    EXPECT_EQ(dictionary->count(), 0);
    EXPECT_TRUE(sheet.shown());

    // One term fewer, and a line of garbage: imported as read, the skipped line told.
    lines.removeLast();
    lines.insert(7, QStringLiteral("\u0001\u0002"));
    sheet.setText(lines.join(u'\n'));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.counting(); }));
    EXPECT_FALSE(sheet.refused());
    EXPECT_EQ(sheet.previewText(), u"5,000 entries");
    const QString skipped =
        QStringLiteral("1 line was skipped: it held control characters or text that could not be read.");
    EXPECT_EQ(sheet.notice(), skipped);
    EXPECT_TRUE(sheet.head().contains(u"\uFFFD\uFFFD")) << "shown, not as control characters";
    ASSERT_TRUE(sheet.canImport());
    sheet.importPasted();
    EXPECT_EQ(dictionary->count(), 0) << "made ready on a worker, not here";
    EXPECT_FALSE(sheet.canImport()) << "not twice";
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.importing(); }));
    EXPECT_EQ(dictionary->count(), 5000);
    EXPECT_EQ(sheet.doneMessage(), skipped);
    EXPECT_FALSE(sheet.large());
    EXPECT_TRUE(sheet.text().isEmpty());
}

// Fault: a project's name was stored and queued as typed, 10,000 characters and
// control characters included. Both pages clean it as a task's title is cleaned;
// bidirectional controls stay stored as typed and are isolated where shown.
TEST_F(PageModelsTest, NewProjectNamesAreCleanedAndShownIsolated)
{
    projects.setNewName(QString(10'000, u'n') + QStringLiteral("\u0007"));
    projects.createProject();
    ASSERT_EQ(synced->tags().size(), 1);
    EXPECT_EQ(synced->tags()[0].name, QString(500, u'n'));
    const auto queuedName = [&] {
        return QJsonDocument::fromJson(*outbox->ops().last().body).object().value(u"name").toString();
    };
    EXPECT_EQ(queuedName(), QString(500, u'n'));

    projects.setNewName(QStringLiteral(" \u0001\u0002 "));
    EXPECT_FALSE(projects.canCreate()) << "nothing left of it";
    dictionaryPage.setNewProjectName(QStringLiteral(" Design\tTeam\u0000 "));
    ASSERT_TRUE(dictionaryPage.canCreateProject());
    dictionaryPage.createProject();
    ASSERT_EQ(synced->tags().size(), 2);
    EXPECT_EQ(synced->tags()[1].name, u"Design Team");
    EXPECT_EQ(queuedName(), u"Design Team");

    const QString spoofed = QStringLiteral("\u202Egnp.exe");
    projects.setNewName(spoofed);
    projects.createProject();
    EXPECT_EQ(synced->tags()[2].name, spoofed) << "stored as typed";
    const QString shown = QStringLiteral("\u2068\u202Egnp.exe\u2069");
    EXPECT_EQ(dictionaryPage.importSheet()->targetNames().last(), shown);
    const QString row = shown + u'=' + synced->tags()[2].id;
    ASSERT_TRUE(processEventsUntil([&] { return menuRows(projects.assignMenu()).value(2) == row; }));
}

// The sheet's target is the project chosen, whatever happens to the list of
// projects meanwhile; a project that is gone gives way to the personal dictionary.
TEST_F(PageModelsTest, TheImportGoesToTheProjectChosen)
{
    BulkImportModel& sheet = *dictionaryPage.importSheet();
    synced->projects().createTag(QStringLiteral("Alpha"));
    const QString beta = synced->projects().createTag(QStringLiteral("Beta"));
    EXPECT_EQ(menuRows(sheet.targetMenu()), (QStringList{"Personal=0 checked", "Alpha=1", "Beta=2"}));
    sheet.setTargetIndex(2);
    ASSERT_EQ(sheet.target(), beta);
    EXPECT_EQ(menuRows(sheet.targetMenu()), (QStringList{"Personal=0", "Alpha=1", "Beta=2 checked"}));
    // Alpha goes: Beta moves up the list, and stays the target.
    synced->projects().deleteTag(synced->tags()[0].id);
    EXPECT_EQ(sheet.targetIndex(), 1);
    EXPECT_EQ(menuRows(sheet.targetMenu()), (QStringList{"Personal=0", "Beta=1 checked"}));
    sheet.setText(QStringLiteral("Marvet\nindexer"));
    sheet.setShown(false); // "Cancel" keeps text and target
    EXPECT_EQ(sheet.text(), u"Marvet\nindexer");
    sheet.importPasted();
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.importing(); }));
    EXPECT_EQ(dictionary->entriesForTag(beta).size(), 2);
    EXPECT_EQ(sheet.target(), beta);
    synced->projects().deleteTag(beta);
    EXPECT_FALSE(sheet.target());
    EXPECT_EQ(sheet.targetIndex(), 0);
}

// An entry row's edit: trimmed of spaces and tabs; an empty term refused (the
// stored one comes back, the hint stays as typed); an unchanged pair ignored.
TEST(EntryEdit, Outcomes)
{
    using O = EntryEdit::Outcome;
    struct Case
    {
        const char* name;
        QString term, hint;
        O outcome;
        QString shownTerm, shownHint;
    };
    const Case cases[] = {
        {"cleared term", "", "new hint", O::Refused, "Marvet", "new hint"},
        {"term of spaces", QStringLiteral(" \u2003"), "", O::Refused, "Marvet", ""},
        {"spaces around the same pair", "  Marvet\t", " team ", O::Unchanged, "  Marvet\t", " team "},
        {"hint changed", "Marvet", "colleague", O::Commit, "Marvet", "colleague"},
        {"trimmed on commit", QStringLiteral("\u00A0Marvin "), "\tteam", O::Commit, "Marvin", "team"},
        {"a line break is made a space", "Mar\nvet", "team", O::Commit, "Mar vet", "team"},
        {"controls dropped, cut at 500", QStringLiteral("Mar\u0007vet") + QString(600, u'x'), "team", O::Commit,
         QStringLiteral("Marvet") + QString(494, u'x'), "team"},
        {"cleaned back to the stored pair", QStringLiteral("Mar\u0000vet"), QStringLiteral("team\n"), O::Unchanged,
         QStringLiteral("Mar\u0000vet"), QStringLiteral("team\n")},
    };
    for (const Case& c : cases) {
        const EntryEdit edit = EntryEdit::of(c.term, c.hint, QStringLiteral("Marvet"), QStringLiteral("team"));
        EXPECT_EQ(edit.outcome, c.outcome) << c.name;
        EXPECT_EQ(edit.term, c.shownTerm) << c.name;
        EXPECT_EQ(edit.hint, c.shownHint) << c.name;
    }
}

// Through the page: a committed edit reaches the dictionary and its upload.
TEST_F(PageModelsTest, RowEditsReachTheDictionary)
{
    const QString id = dictionary->addEntry(QStringLiteral("Marvet"), QStringLiteral("team"));
    forgetSideEffects();
    QVariantMap shown = dictionaryPage.commitEdit(QString(), id, QStringLiteral(" Marvet "), QStringLiteral("team"));
    EXPECT_EQ(shown.value("term").toString(), u" Marvet ");
    EXPECT_TRUE(outbox->ops().isEmpty());
    shown = dictionaryPage.commitEdit(QString(), id, QStringLiteral(" Marvin "), QStringLiteral("team"));
    EXPECT_EQ(shown.value("term").toString(), u"Marvin");
    EXPECT_EQ(dictionary->entries()[0].term, u"Marvin");
    EXPECT_EQ(outboxPaths(), QStringList{"POST /dictionaries"});
    // the remove button asks first, naming the term as shown; only "Delete" removes it
    DeleteConfirmation* confirmation = dictionaryPage.deleteConfirmation();
    dictionaryPage.requestRemoval(QString(), id, QStringLiteral("Marvin"));
    ASSERT_TRUE(confirmation->asking());
    EXPECT_EQ(confirmation->title(), QStringLiteral("Delete entry?"));
    EXPECT_EQ(confirmation->message(), QStringLiteral("Delete \"Marvin\" from the dictionary? This cannot be undone."));
    confirmation->cancel();
    EXPECT_EQ(dictionary->count(), 1);
    dictionaryPage.requestRemoval(QString(), id, QStringLiteral("Marvin"));
    confirmation->confirm();
    EXPECT_FALSE(confirmation->asking());
    EXPECT_EQ(dictionary->count(), 0);
}

// The sheet's editor takes a text by what laying it out costs: plain text up to
// 10,000 characters in lines or in one, a handful of colour emoji, never more
// than 10,000 UTF-16 units however cheap.
TEST(LayoutCost, TheEditorHoldsWhatItLaysOutQuickly)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const struct
    {
        const char* name;
        QString text;
        bool holds;
    } cases[] = {
        {"10,000 plain characters on one line", QString(10'000, u'x'), true},
        {"one more", QString(10'001, u'x'), false},
        {"lines of plain text", QStringLiteral("term (hint)\n").repeated(800), true},
        {"accented letters and another script", QStringLiteral("e\u0301\u05D0").repeated(1000), true},
        {"a few joined emoji", family.repeated(20), true},
        {"more joined emoji than the window can wait for", family.repeated(30), false},
        {"9,000 units of joined emoji", family.repeated(818), false},
        {"many single emoji", QStringLiteral("\U0001F600").repeated(100), false},
        {"cheap, yet past the length", QStringLiteral("a\u0301\u0302\u0303\u0304\u0305\u0306\u0307").repeated(1300),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BulkImportModel::editorHolds(c.text), c.holds) << c.name;

    // the head of a long paste is cut at a character, within the cost given
    const QString emoji = QStringLiteral("ab") + family.repeated(3);
    EXPECT_EQ(LayoutCost::fittingLength(emoji, 2), 2);
    EXPECT_EQ(LayoutCost::fittingLength(emoji, 2 + 400), 2 + family.size());
    EXPECT_EQ(LayoutCost::fittingLength(QStringLiteral("a\r\nb"), 2), 3) << "CR LF is one line break";
}

} // namespace
