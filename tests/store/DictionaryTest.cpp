/*
 * Checks how the dictionary loads, saves, changes, merges with the server's list and turns into
 * prompt text. The usual path is to seed it through dictWith, make one call, then compare the
 * entries in memory, the queued requests and the suppression time. A second makeDictionary on the
 * same storage then shows what was really saved. User edits queue requests and move the
 * suppression time, while a merge from the server must queue nothing.
 */
#include "SyncedStoreFixture.h"

#include "platform/SettingsKeys.h"

namespace {

using Entry = DictionaryManager::DictEntry;

class DictionaryTest : public SyncedStoreFixture
{
protected:
    // Saves the seed explicitly, so storage and memory agree before the call under test.
    // forgetSideEffects comes last; otherwise the seed's own save would show up among the recorded
    // events.
    DictionaryManager& dictWith(const QList<Entry>& entries, const std::optional<QString>& active = std::nullopt)
    {
        DictionaryManager& d = makeDictionary();
        d.setEntries(entries);
        d.setActiveTagId(active);
        d.save();
        forgetSideEffects();
        return d;
    }
    QByteArray storedBytes() const { return defaults->data(SettingsKeys::dictionaries).value_or(QByteArray()); }
    // The request expected when an entry is changed; it is the same POST to the same path as for a
    // new one. The tag is quoted for a project's term and a bare null for a personal one. Nothing
    // is escaped here, so entries passed in must be free of quotes and backslashes.
    static QString upsert(const Entry& e)
    {
        return QStringLiteral(R"(POST /dictionaries {"hint":"%1","id":"%2","tagId":%3,"term":"%4"})")
            .arg(e.hint, e.id, e.tagId ? u'"' + *e.tagId + u'"' : QStringLiteral("null"), e.term);
    }
};

// Two personal terms, which have no tag, and one term of project P. Tests refer to them by K1 to
// K3, so a new constant needs another id.
const Entry personal{"K1", "indexer", "", std::nullopt};
const Entry marvet{"K2", "Marvet", "team member", std::nullopt};
const Entry shard{"K3", "shard", "", QStringLiteral("P")};

TEST_F(DictionaryTest, EntriesAndTheActiveProjectSurviveARestart)
{
    dictWith({personal, marvet, shard}, QStringLiteral("P"));
    // A personal term is stored without a tagId key, unlike in an upload, where it is sent as
    // null.
    EXPECT_EQ(
        storedBytes(),
        R"({"activeTagId":"P","entries":[{"hint":"","id":"K1","term":"indexer"},{"hint":"team member","id":"K2","term":"Marvet"},)"
        R"({"hint":"","id":"K3","tagId":"P","term":"shard"}]})");
    DictionaryManager& again = makeDictionary();
    EXPECT_EQ(again.entries(), QList<Entry>({personal, marvet, shard}));
    EXPECT_EQ(again.activeTagId(), QStringLiteral("P"));
    EXPECT_EQ(again.personalEntries(), QList<Entry>({personal, marvet}));
    EXPECT_EQ(again.entriesForTag(QStringLiteral("P")), QList<Entry>({shard}));
}

// Fault: one unreadable term emptied the whole dictionary, and the next save overwrote it.
TEST_F(DictionaryTest, OneUnreadableTermCostsOnlyItselfAndTheStoredValueIsKeptAside)
{
    // Four records, of which two survive. The first lacks id and hint, and both can be filled in.
    // The second has no term and is dropped. The third is complete. The fourth has a number as its
    // id, which counts as unreadable, not as missing, so it is dropped as well.
    const QByteArray raw = R"({"activeTagId":"P","entries":[{"term":"indexer"},{"hint":"no term here"},)"
                           R"({"id":"K3","term":"shard","hint":"","tagId":"P"},{"id":7,"term":"bad id"}]})";
    put(SettingsKeys::dictionaries, raw);
    DictionaryManager& d = makeDictionary();
    ASSERT_EQ(d.entries().size(), 2);
    EXPECT_EQ(d.entries()[0].term, QStringLiteral("indexer"));
    EXPECT_EQ(d.entries()[0].hint, QString()) << "a missing hint reads as empty";
    EXPECT_EQ(d.entries()[0].id.size(), 36) << "a missing id gets a new one";
    EXPECT_EQ(d.entries()[1], shard);
    EXPECT_EQ(d.activeTagId(), QStringLiteral("P"));
    EXPECT_EQ(storedBytes(), raw) << "loading writes nothing";

    // This is the first save after the load, and so the moment when the old bytes would be lost.
    // They must be copied under the ".unreadable" key before the new value takes their place.
    d.addEntry(QStringLiteral("new"), QString());
    EXPECT_EQ(defaults->data(SettingsKeys::dictionaries + QStringLiteral(".unreadable")), raw);
    // The two readable terms plus the new one: the save holds what was loaded, not the dropped
    // records.
    EXPECT_EQ(makeDictionary().entries().size(), 3);
}

TEST_F(DictionaryTest, AStoredValueOfTheWrongShapeStartsEmptyAndIsKeptAside)
{
    // Three ways to be wrong: not JSON at all, an object whose entries are not an array, and an
    // array at the top level.
    for (const QByteArray& raw : {QByteArray("not json"), QByteArray(R"({"entries":{}})"), QByteArray(R"([1,2])")}) {
        SCOPED_TRACE(raw.constData());
        put(SettingsKeys::dictionaries, raw);
        DictionaryManager& d = makeDictionary();
        EXPECT_TRUE(d.entries().isEmpty());
        d.addEntry(QStringLiteral("x"), QString());
        EXPECT_TRUE(defaults->contains(SettingsKeys::dictionaries + QStringLiteral(".unreadable")));
        // Without this the copy from one round would satisfy the contains check of the next, even
        // if that round kept nothing aside.
        defaults->remove(SettingsKeys::dictionaries + QStringLiteral(".unreadable"));
    }
}

TEST_F(DictionaryTest, UserChangesSaveSuppressAndQueueTheirRequest)
{
    struct Case
    {
        const char* name;
        std::function<void(DictionaryManager&)> act;
        QList<Entry> after;
        // Requests expected in the queue, in order; an empty list means the call must send
        // nothing.
        QStringList ops; // "{new}" is the id of a new entry
        bool suppressed;
    };
    const Entry marvetEdited{"K2", "Marvet", "lead", std::nullopt};
    const Entry shardEdited{"K3", "shards", "x", QStringLiteral("P")};
    // Removing and updating treat an id without a match differently. A removal sends its DELETE
    // even if no local entry goes, as with "nope" or with a project term's id given to
    // removePersonalEntry. An update without a match changes, saves and sends nothing. updateEntry
    // reaches personal and project terms alike, updatePersonalEntry only personal ones. Terms
    // added one at a time keep their outer spaces, unlike those of a bulk import.
    const Case cases[] = {
        {"add a personal term",
         [](DictionaryManager& d) { d.addEntry("indexer", ""); },
         {personal, marvet, shard, {"{new}", "indexer", "", std::nullopt}},
         {R"(POST /dictionaries {"hint":"","id":"{new}","tagId":null,"term":"indexer"})"},
         true},
        {"add a project term",
         [](DictionaryManager& d) { d.addProjectEntry("Q", " spaced ", "h"); },
         {personal, marvet, shard, {"{new}", " spaced ", "h", QStringLiteral("Q")}},
         {R"(POST /dictionaries {"hint":"h","id":"{new}","tagId":"Q","term":" spaced "})"},
         true},
        {"remove a personal term",
         [](DictionaryManager& d) { d.removePersonalEntry("K1"); },
         {marvet, shard},
         {"DELETE /dictionaries/K1"},
         true},
        {"remove personal with a project term's id",
         [](DictionaryManager& d) { d.removePersonalEntry("K3"); },
         {personal, marvet, shard},
         {"DELETE /dictionaries/K3"},
         true},
        {"remove an unknown id",
         [](DictionaryManager& d) { d.removeProjectEntry("nope"); },
         {personal, marvet, shard},
         {"DELETE /dictionaries/nope"},
         true},
        {"remove a project term",
         [](DictionaryManager& d) { d.removeProjectEntry("K3"); },
         {personal, marvet},
         {"DELETE /dictionaries/K3"},
         true},
        {"update a personal term",
         [](DictionaryManager& d) { d.updatePersonalEntry("K2", "Marvet", "lead"); },
         {personal, marvetEdited, shard},
         {upsert(marvetEdited)},
         true},
        {"update personal with a project term's id",
         [](DictionaryManager& d) { d.updatePersonalEntry("K3", "x", "y"); },
         {personal, marvet, shard},
         {},
         false},
        {"update an unknown id",
         [](DictionaryManager& d) { d.updateEntry("nope", "x", "y"); },
         {personal, marvet, shard},
         {},
         false},
        {"update a project term",
         [](DictionaryManager& d) { d.updateEntry("K3", "shards", "x"); },
         {personal, marvet, shardEdited},
         {upsert(shardEdited)},
         true},
        {"update a personal term through updateEntry",
         [](DictionaryManager& d) { d.updateEntry("K2", "Marvet", "lead"); },
         {personal, marvetEdited, shard},
         {upsert(marvetEdited)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryManager& d = dictWith({personal, marvet, shard});
        c.act(d);
        // The seed has three entries, so a fourth exists only after an add, and it stands last. In
        // the other cases the id stays empty, which does no harm because their expectations have
        // no "{new}" in them.
        const QString newId = d.entries().size() > 3 ? d.entries().last().id : QString();
        QList<Entry> expected = c.after;
        for (Entry& e : expected)
            e.id.replace(QStringLiteral("{new}"), newId);
        QStringList ops = c.ops;
        // The same id goes into the expected entry and the expected request, so the test also
        // proves that the upload carries the id stored locally.
        ops.replaceInStrings(QStringLiteral("{new}"), newId);
        EXPECT_EQ(d.entries(), expected);
        EXPECT_EQ(queued(), ops);
        EXPECT_EQ(suppression->suppressUntil().isValid(), c.suppressed);
        if (c.suppressed) {
            // Eight seconds after 12:00:00, the time the import test expects on its upload rows.
            EXPECT_EQ(suppression->suppressUntil(), at("2024-05-02T12:00:08.000Z"));
            EXPECT_EQ(makeDictionary().entries(), expected) << "saved";
        } else {
            // An update that finds no entry must not write the unchanged list again.
            EXPECT_TRUE(recorder->takeEvents().isEmpty());
        }
    }
}

TEST_F(DictionaryTest, AddingATermTwiceMakesTwoEntries)
{
    DictionaryManager& d = dictWith({});
    // EXPECT_NE evaluates each argument once, so exactly two adds happen. The same text twice must
    // give two different results, and two uploads.
    EXPECT_NE(d.addEntry(QStringLiteral("x"), QString()), d.addEntry(QStringLiteral("x"), QString()));
    EXPECT_EQ(d.entries().size(), 2);
    EXPECT_EQ(queued().size(), 2);
}

TEST_F(DictionaryTest, RemovingAProjectsTermsClearsItAsTheActiveProject)
{
    // The round without terms shows that the active project is cleared and saved even when there
    // is no entry to remove and so no request to send.
    for (const bool hasTerms : {true, false}) {
        SCOPED_TRACE(hasTerms ? "with terms" : "without terms");
        DictionaryManager& d = dictWith(hasTerms ? QList<Entry>{personal, shard, {"K4", "b", "", QStringLiteral("P")}}
                                                 : QList<Entry>{personal},
                                        QStringLiteral("P"));
        d.removeEntriesForTag(QStringLiteral("P"));
        EXPECT_EQ(d.entries(), QList<Entry>({personal}));
        EXPECT_FALSE(d.activeTagId());
        // One DELETE for each removed term, in list order; the personal term K1 must not be among
        // them.
        EXPECT_EQ(queued(),
                  hasTerms ? QStringList({"DELETE /dictionaries/K3", "DELETE /dictionaries/K4"}) : QStringList());
        EXPECT_FALSE(suppression->suppressUntil().isValid()) << "the project deletion moved it already";
        EXPECT_FALSE(makeDictionary().activeTagId());
    }
}

TEST_F(DictionaryTest, MergeKeepsServerOrderThenPendingLocalTerms)
{
    // Has the same id as the local K1 but another hint, so the result shows which of the two
    // versions was kept.
    const Entry serverK1{"K1", "indexer", "from server", std::nullopt};
    const Entry serverK9{"K9", "new", "", QStringLiteral("P")};
    struct Case
    {
        const char* name;
        QList<Entry> server;
        // Ids whose local version must win over the server's.
        QSet<QString> pending;
        QList<Entry> after;
    };
    // In the third case the server sends K9 and K1 while K1 is pending. K9 is taken, the server's
    // K1 is passed over, and the local K1 follows at the end. K2 and K3 are neither pending nor in
    // the server's list, so they go. In the last case K3 stays although the server does not list
    // it, because it is pending.
    const Case cases[] = {
        {"empty server list, nothing pending", {}, {}, {}},
        {"server replaces what is not pending", {serverK9, serverK1}, {}, {serverK9, serverK1}},
        {"a pending term keeps its local version", {serverK9, serverK1}, {"K1"}, {serverK9, personal}},
        {"a pending term the server does not know stays", {serverK9}, {"K3"}, {serverK9, shard}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryManager& d = dictWith({personal, marvet, shard}, QStringLiteral("P"));
        d.mergeServerEntries(c.server, c.pending);
        EXPECT_EQ(d.entries(), c.after);
        // The choice of project survives even the first case, where no terms are left at all.
        EXPECT_EQ(d.activeTagId(), QStringLiteral("P"));
        // What came from the server must not be queued for upload again.
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_EQ(makeDictionary().entries(), c.after);
    }
}

TEST_F(DictionaryTest, PruneAndClear)
{
    DictionaryManager& d = dictWith({personal, shard}, QStringLiteral("P"));
    // The set holds the project ids that still exist. P is among them, so nothing changes and
    // nothing is written.
    d.pruneActiveTag({QStringLiteral("P")});
    EXPECT_EQ(d.activeTagId(), QStringLiteral("P"));
    EXPECT_TRUE(recorder->takeEvents().isEmpty());
    // With P gone from the set the active project is cleared, and that change is saved in one
    // transaction.
    d.pruneActiveTag({});
    EXPECT_FALSE(d.activeTagId());
    EXPECT_EQ(recorder->takeEvents(), QStringList({"begin", "set " + SettingsKeys::dictionaries, "commit"}));
    d.pruneActiveTag({});
    EXPECT_TRUE(recorder->takeEvents().isEmpty()) << "nothing active: no save";

    d.clearAll();
    EXPECT_TRUE(d.entries().isEmpty());
    // Clearing removes the key itself instead of storing an empty list.
    EXPECT_FALSE(defaults->contains(SettingsKeys::dictionaries));
    EXPECT_TRUE(queued().isEmpty()) << "the terms stay on the server";
}

TEST_F(DictionaryTest, PromptTextJoinsPersonalAndActiveProjectTerms)
{
    const Entry search{"S1", "shard", "", QStringLiteral("P")};
    const Entry other{"S2", "other", "", QStringLiteral("Q")};
    // Contains the very characters that separate terms and hints in the prompt text, and a hint
    // that begins with a space.
    const Entry odd{"K5", "a,b", " ;=", std::nullopt};
    struct Case
    {
        const char* name;
        QList<Entry> entries;
        std::optional<QString> active;
        std::optional<QString> projectName;
        QString text;
    };
    // Personal terms come first, joined by ", ", each with "=hint" if it has one. Then "; " and
    // the active project's terms, with the project's name in brackets if it is not empty. In the
    // first case "other" belongs to Q and is left out because P is active. The separator appears
    // only when both groups have terms, so a project alone starts directly with "[Search]".
    const Case cases[] = {
        {"both groups",
         {personal, marvet, search, other},
         QStringLiteral("P"),
         QStringLiteral("Search"),
         QStringLiteral("indexer, Marvet=team member; [Search] shard")},
        {"project only", {search}, QStringLiteral("P"), QStringLiteral("Search"), QStringLiteral("[Search] shard")},
        {"personal only",
         {personal, marvet},
         std::nullopt,
         std::nullopt,
         QStringLiteral("indexer, Marvet=team member")},
        {"no project name", {personal, search}, QStringLiteral("P"), std::nullopt, QStringLiteral("indexer; shard")},
        {"an empty project name", {personal, search}, QStringLiteral("P"), QString(), QStringLiteral("indexer; shard")},
        {"active project without terms",
         {personal},
         QStringLiteral("Q"),
         QStringLiteral("Search"),
         QStringLiteral("indexer")},
        {"nothing", {}, std::nullopt, std::nullopt, QString()},
        {"nothing escaped, a hint of spaces kept", {odd}, std::nullopt, std::nullopt, QStringLiteral("a,b= ;=")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryManager& d = dictWith(c.entries, c.active);
        EXPECT_EQ(d.promptText(c.projectName).toUtf8(), c.text.toUtf8());
    }
}

} // namespace
