#include "SyncedStoreFixture.h"

namespace {

using Entry = DictionaryManager::DictEntry;

class DictionaryImportTest : public SyncedStoreFixture
{
protected:
    // (term, hint) of each entry, in order.
    static QList<QPair<QString, QString>> pairs(const QList<Entry>& entries)
    {
        QList<QPair<QString, QString>> out;
        for (const Entry& e : entries)
            out.append({e.term, e.hint});
        return out;
    }
};

using Pairs = QList<QPair<QString, QString>>;

// Every form the bulk-import sheet reads, and what each gives.
TEST_F(DictionaryImportTest, EachFormOfPastedTextGivesItsTerms)
{
    struct Case
    {
        const char* name;
        QString text;
        Pairs terms;
        bool anyOrder = false;
    };
    const Case cases[] = {
        // 1. a JSON array of entry objects
        {"entry objects", R"([{"term":"indexer"},{"term":"Marvet","hint":"team member","id":"X","tagId":"Z"}])",
         {{"indexer", ""}, {"Marvet", "team member"}}},
        {"entry objects: term trimmed, hint kept as is", R"([{"term":"  shard \n","hint":"  spaced  "}])",
         {{"shard", "  spaced  "}}},
        {"entry objects: null hint", R"([{"term":"a","hint":null}])", {{"a", ""}}},
        {"empty array", "[]", {}},
        // 2. a JSON array of texts
        {"array of texts", R"(["indexer", " Marvet ", "indexer"])", {{"indexer", ""}, {"Marvet", ""}, {"indexer", ""}}},
        {"array of blank texts", R"(["", "  ", "\n"])", {}},
        // 3. a JSON object of texts
        {"object of texts", R"({"Marvet":"team member","shard":""})", {{"Marvet", "team member"}, {"shard", ""}}, true},
        {"empty object", "{}", {}},
        // 4. lines
        {"one object lacks term: read as lines", "[\n  {\"term\": \"a\"},\n  {\"hint\": \"b\"}\n]",
         {{"[", ""}, {"{\"term\": \"a\"},", ""}, {"{\"hint\": \"b\"}", ""}, {"]", ""}}},
        {"object with a number: read as lines", R"({"a":"x","b":1})", {{R"({"a":"x","b":1})", ""}}},
        {"a lone JSON string keeps its quotes", R"("word")", {{R"("word")", ""}}},
        {"a number", "42", {{"42", ""}}},
        {"word (hint)", "Marvet (team member)", {{"Marvet", "team member"}}},
        {"the last parenthesis holds the hint", "a (b) (c)", {{"a (b)", "c"}}},
        {"double opening", "((x)", {{"(", "x"}}},
        {"empty parentheses", "x ()", {{"x", ""}}},
        {"parenthesis first", "(x)", {{"(x)", ""}}},
        {"no opening", "x)", {{"x)", ""}}},
        {"no closing", "x (y", {{"x (y", ""}}},
        {"spaces everywhere", "   x    (   y   )   ", {{"x", "y"}}},
        {"tabs and no-break spaces", "\t\u00a0x\u2003( y\t)\u00a0", {{"x", "y"}}},
        {"LF, CRLF, CR and Unicode breaks", "a\nb\r\nc\rd\u2028e\u2029f\u0085g\u000bh\u000ci",
         {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}, {"g", ""}, {"h", ""}, {"i", ""}}},
        {"blank lines skipped", "\n  \n a \n\t\n", {{"a", ""}}},
        {"nothing at all", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryManager& d = makeDictionary();
        d.setEntries({{"K0", "existing", "", std::nullopt}});
        forgetSideEffects();

        const int added = d.importBulk(c.text, QStringLiteral("P"));

        EXPECT_EQ(added, c.terms.size());
        const QList<Entry> fresh = d.entries().mid(1);
        Pairs got = pairs(fresh);
        Pairs want = c.terms;
        if (c.anyOrder) {
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want);
        for (const Entry& e : fresh) {
            EXPECT_EQ(e.tagId, QStringLiteral("P"));
            EXPECT_EQ(e.id.size(), 36) << "ids in the pasted text are not used";
        }
        EXPECT_EQ(outbox->pendingCount(), added);
        EXPECT_EQ(outboxWrites(), added > 0 ? 1u : 0u);
        EXPECT_EQ(suppression->suppressUntil().isValid(), added > 0) << "nothing found: nothing suppressed";
        // saved once, in the one transaction that also writes the uploads
        const QStringList oneTransaction{"begin", "set pendro.dictionaries", "commit"};
        EXPECT_EQ(recorder->takeEvents(), added > 0 ? oneTransaction : QStringList());
    }
}

TEST_F(DictionaryImportTest, TheNewTermsAreQueuedInOrderWithOneOutboxWrite)
{
    DictionaryManager& d = makeDictionary();
    forgetSideEffects();
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("term %1 (hint %1)\n").arg(i);

    EXPECT_EQ(d.importBulk(text, std::nullopt), 200);

    EXPECT_EQ(outboxWrites(), 1u);
    const QStringList ops = queued();
    ASSERT_EQ(ops.size(), 200);
    for (int i : {0, 199}) {
        const Entry& e = d.entries().at(i);
        EXPECT_EQ(ops.at(i), QStringLiteral(R"(POST /dictionaries {"hint":"hint %1","id":"%2","tagId":null,"term":"term %1"})")
                                 .arg(i)
                                 .arg(e.id));
        EXPECT_EQ(outbox->ops().at(i).entityId, e.id);
    }
    EXPECT_EQ(makeDictionary().entries().size(), 200) << "saved";
}

} // namespace
