/*
 * Feeds pasted text to importBulk and compares the terms that come out with fixed lists, along
 * with the side effects: upload rows in the outbox, the saved dictionary value, the suppression
 * time and the recorded storage events. Each test builds a dictionary on the fixture and calls
 * forgetSideEffects before the import, so that the counts cover the import alone. The limit tests
 * also read the same text directly with BulkTerms::read, which reports the refusal and the skipped
 * lines that importBulk's plain count cannot show. Stored bytes are compared exactly, so a change
 * of key order, escaping or encoding fails here.
 */
#include "SyncedStoreFixture.h"

#include "store/BulkTerms.h"
#include "store/TextLimits.h"

#include <QRandomGenerator>

namespace {

using Entry = DictionaryManager::DictEntry;

class DictionaryImportTest : public SyncedStoreFixture
{
protected:
    // (term, hint) of each entry, in order.
    static QList<QPair<QString, QString>> pairs(const QList<Entry>& entries)
    {
        // Ids are left out because new ones are made at each import, so a fixed list could not
        // hold them; ids and tags are checked entry by entry in the test.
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
        // Set only for the JSON object with two keys. Both lists are then sorted before the
        // comparison, so that case fixes which terms come out but not their order.
        bool anyOrder = false;
    };
    // The cases follow the order in which a text is tried: JSON forms first, then plain lines. A
    // text that is valid JSON but fits none of the three JSON forms falls back whole to lines, so
    // one object without a term turns the four-line array into four literal terms, brackets
    // included. In a line, the last opening parenthesis starts the hint, and only if the line ends
    // with a closing one and something stands before it: "a (b) (c)" gives "a (b)" with hint "c",
    // while "(x)" stays a term.
    const Case cases[] = {
        // 1. a JSON array of entry objects
        {"entry objects",
         R"([{"term":"indexer"},{"term":"Marvet","hint":"team member","id":"X","tagId":"Z"}])",
         {{"indexer", ""}, {"Marvet", "team member"}}},
        {"entry objects: term trimmed, hint kept as is",
         R"([{"term":"  shard \n","hint":"  spaced  "}])",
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
        {"one object lacks term: read as lines",
         "[\n  {\"term\": \"a\"},\n  {\"hint\": \"b\"}\n]",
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
        {"LF, CRLF, CR and Unicode breaks",
         "a\nb\r\nc\rd\u2028e\u2029f\u0085g\u000bh\u000ci",
         {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}, {"g", ""}, {"h", ""}, {"i", ""}}},
        {"blank lines skipped", "\n  \n a \n\t\n", {{"a", ""}}},
        {"nothing at all", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryManager& d = makeDictionary();
        // One entry is there beforehand to show that an import appends. The check below skips
        // index 0, so new terms placed in front, or a replaced list, would fail it.
        d.setEntries({{"K0", "existing", "", std::nullopt}});
        // Must come after the seeding and before the import: the exact counts below hold only if
        // nothing is left over from setEntries or from the case before.
        forgetSideEffects();

        const int added = d.importBulk(c.text, QStringLiteral("P"));

        // The result counts entries added, duplicates included: the array with "indexer" twice
        // gives 3, not 2. Blank texts add nothing, so three of them give 0.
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
            // The tag passed to importBulk wins over one in the pasted text: the "Marvet" object
            // carries tagId "Z" but must come out under "P". Its own id "X" would fail the length
            // check that follows.
            EXPECT_EQ(e.tagId, QStringLiteral("P"));
            EXPECT_EQ(e.id.size(), 36) << "ids in the pasted text are not used";
        }
        // Each term gets its own upload, but all of them reach the outbox in a single write. Three
        // terms mean three pending operations and one write; no terms mean no write at all.
        EXPECT_EQ(outbox->pendingCount(), added);
        EXPECT_EQ(outboxWrites(), added > 0 ? 1u : 0u);
        EXPECT_EQ(suppression->suppressUntil().isValid(), added > 0) << "nothing found: nothing suppressed";
        // saved once, in the one transaction that also writes the uploads
        const QStringList oneTransaction{"begin", "set pendro.dictionaries", "commit"};
        // The number of events does not grow with the number of terms. An import that finds
        // nothing must not even open a transaction.
        EXPECT_EQ(recorder->takeEvents(), added > 0 ? oneTransaction : QStringList());
    }
}

// Guards against an import that writes once per term. With 200 terms the uploads must still go out
// in one write, in the order of the lines, each carrying the id of its own entry.
TEST_F(DictionaryImportTest, TheNewTermsAreQueuedInOrderWithOneOutboxWrite)
{
    DictionaryManager& d = makeDictionary();
    forgetSideEffects();
    QString text;
    // Both %1 marks are filled by the one arg call, so i = 7 gives "term 7 (hint 7)". The line
    // break after the last term leaves an empty line, which must not count as a 201st term.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("term %1 (hint %1)\n").arg(i);

    EXPECT_EQ(d.importBulk(text, std::nullopt), 200);

    EXPECT_EQ(outboxWrites(), 1u);
    const QStringList ops = queued();
    ASSERT_EQ(ops.size(), 200);
    // Looking at both ends is enough to catch a reversed or shifted queue without comparing all
    // 200 requests.
    for (int i : {0, 199}) {
        const Entry& e = d.entries().at(i);
        // An import without a tag sends "tagId":null explicitly instead of leaving the key out.
        // The first arg fills both %1 marks, the second puts the entry's id into %2.
        EXPECT_EQ(ops.at(i),
                  QStringLiteral(R"(POST /dictionaries {"hint":"hint %1","id":"%2","tagId":null,"term":"term %1"})")
                      .arg(i)
                      .arg(e.id));
        // The queued operation must name the entry it uploads, apart from the id inside the
        // request body. A mismatch would tie a pending upload to the wrong term.
        EXPECT_EQ(outbox->ops().at(i).entityId, e.id);
    }
    // A second dictionary on the same storage sees only what was saved, so this fails if the terms
    // exist in memory alone.
    EXPECT_EQ(makeDictionary().entries().size(), 200) << "saved";
}

// What the file keeps of an import, byte for byte: the upload rows a later start
// sends from, and the dictionary's value. Only the ids are new each time.
TEST_F(DictionaryImportTest, AnImportIsStoredByteForByteAsBefore)
{
    DictionaryManager& d = makeDictionary();
    forgetSideEffects();
    // The first line brings a letter outside ASCII and quotes within the hint, the two things that
    // encoding and escaping could change. The second has no hint, which shows that an empty hint
    // is still written.
    ASSERT_EQ(d.importBulk(QStringLiteral("Zo\u00eb (say \"zo-ee\")\nshard"), QStringLiteral("P")), 2);

    QList<QPair<QString, QByteArray>> rows;
    ASSERT_TRUE(defaults->readRows(QStringLiteral("sync-outbox"), [&](const QString& id, QByteArrayView bytes) {
        // The view does not own its bytes, so they are copied here to stay valid after the
        // callback returns.
        rows.append({id, bytes.toByteArray()});
    }));
    ASSERT_EQ(rows.size(), 2);
    const QString bodies[] = {
        QStringLiteral(R"({"hint":"say \"zo-ee\"","id":"%1","tagId":"P","term":"Zo)") + u'\u00eb'
            + QStringLiteral("\"}"),
        QStringLiteral(R"({"hint":"","id":"%1","tagId":"P","term":"shard"})"),
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QString& entry = d.entries().at(i).id;
        const QString& op = outbox->ops().at(i).id;
        // A row is stored under the id of its operation, which is separate from the id of the
        // entry; that one appears in the row as entityId.
        EXPECT_EQ(rows[i].first, op);
        // The body is held as Base64 of its UTF-8 JSON, so its quotes need no second escaping
        // inside the row. Base64 is plain ASCII, which makes fromLatin1 lossless here.
        EXPECT_EQ(rows[i].second.toStdString(),
                  QStringLiteral(R"({"id":"%1","method":"POST","path":"/dictionaries","body":"%2","entityId":"%3",)"
                                 R"("createdAt":"2024-05-02T12:00:00.000Z","serverFailures":0,)"
                                 R"("droppedTag":false})")
                      .arg(op, QString::fromLatin1(bodies[i].arg(entry).toUtf8().toBase64()), entry)
                      .toStdString());
    }
    // No project was made active, so the value has no activeTagId key. Each of the two literals
    // has its own %1 and its own arg call, one per entry.
    const QString value =
        QStringLiteral(R"({"entries":[{"hint":"say \"zo-ee\"","id":"%1","tagId":"P","term":"Zo)")
            .arg(d.entries().at(0).id)
        + u'\u00eb'
        + QStringLiteral(R"("},{"hint":"","id":"%1","tagId":"P","term":"shard"}]})").arg(d.entries().at(1).id);
    EXPECT_EQ(defaults->data(QStringLiteral("pendro.dictionaries")).value_or(QByteArray()).toStdString(),
              value.toStdString());
}

// Faults: 15 MB of text became 293,329 terms in one transaction, and 1 MB of
// random bytes 16,187 garbage terms, silently. One import takes at most 5,000
// terms of at most 500 characters each (hints too); a text past a limit imports
// nothing and says which. Lines with control characters or undecodable bytes are
// skipped and counted.
TEST_F(DictionaryImportTest, LimitsAndCleaningOfAPaste)
{
    // Lines are joined without a final break: lines(3) gives "term0", "term1" and "term2" on three
    // lines, so n is exactly the number of terms.
    const auto lines = [](int n, const QString& pattern = QStringLiteral("term%1")) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << pattern.arg(i);
        return out.join(u'\n');
    };
    const auto words = [](int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QStringLiteral("\"w%1\"").arg(i);
        return u'[' + out.join(u',') + u']';
    };
    // Exactly at the length limit, so it is accepted as it stands; the cases that append a "y"
    // make it 501 and are refused.
    const QString longest(500, u'x');
    struct Case
    {
        const char* name;
        QString text;
        int added;
        // The complete message expected, or empty where the text is accepted. A case with a
        // refusal has 0 added, since a text past a limit is not imported in part.
        QString refusal;
        QString skipped;
    };
    const Case cases[] = {
        {"5,000 lines", lines(5000), 5000, {}, {}},
        {"5,001 lines", lines(5001), 0, "This text holds 5,001 terms; one import takes at most 5,000.", {}},
        {"293,329 lines", lines(293'329), 0, "This text holds 293,329 terms; one import takes at most 5,000.", {}},
        {"5,001 JSON words", words(5001), 0, "This text holds 5,001 terms; one import takes at most 5,000.", {}},
        {"blank lines do not count", lines(5000) + QStringLiteral("\n \n\n\t"), 5000, {}, {}},
        {"a term of 500 characters", longest, 1, {}, {}},
        {"a term of 501 characters, line 3",
         QStringLiteral("a\n\n") + longest + u'y',
         0,
         "Line 3 holds a term or hint longer than 500 characters, the most one may have.",
         {}},
        {"a hint of 501 characters",
         QStringLiteral("a (") + longest + QStringLiteral("y)"),
         0,
         "Line 1 holds a term or hint longer than 500 characters, the most one may have.",
         {}},
        {"a JSON hint of 501 characters, item 2",
         QStringLiteral(R"({"a": "", "b": ")") + longest + QStringLiteral(R"(y"})"),
         0,
         "Item 2 holds a term or hint longer than 500 characters, the most one may have.",
         {}},
        {"control characters skip their line",
         QStringLiteral("good\nbad\u0001term\nalso (hint\u0007)\nfine"),
         2,
         {},
         "2 lines were skipped: they held control characters or text that could not be read."},
        {"undecodable bytes skip their line",
         QString::fromUtf8("caf\xc3\nok\n\xff\xfe"),
         1,
         {},
         "2 lines were skipped: they held control characters or text that could not be read."},
        {"half a surrogate pair skips its line",
         QStringLiteral("ok\nx") + QChar(char16_t(0xD800)),
         1,
         {},
         "1 line was skipped: it held control characters or text that could not be read."},
        {"DEL and C1 controls skip their line",
         QStringLiteral("a\u007f\nb\u0090\nc"),
         1,
         {},
         "2 lines were skipped: they held control characters or text that could not be read."},
        {"a tab inside a term is white space", QStringLiteral("Marvet\tA (team)"), 1, {}, {}},
        {"a JSON word with a control character",
         QStringLiteral(R"(["a", "b\u0000"])"),
         1,
         {},
         "1 term was skipped: it held control characters or text that could not be read."},
        {"skipped lines do not count against the limit",
         lines(5000) + QStringLiteral("\nx\u0001"),
         5000,
         {},
         "1 line was skipped: it held control characters or text that could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictionaryManager& d = makeDictionary();
        forgetSideEffects();
        const BulkTerms read = BulkTerms::read(c.text);
        EXPECT_EQ(read.refusal(), c.refusal);
        EXPECT_EQ(read.skippedText(), c.skipped);
        // Holds for refused texts as well: the 293,329 lines must not come back as that many
        // terms.
        EXPECT_LE(read.terms.size(), BulkTerms::maxTerms);

        EXPECT_EQ(d.importBulk(c.text, std::nullopt), c.added);
        EXPECT_EQ(d.count(), c.added);
        EXPECT_EQ(outbox->pendingCount(), c.added);
        // Nothing added means no storage event at all, so a refusal cannot leave an empty
        // transaction or a rewritten value behind.
        EXPECT_EQ(recorder->takeEvents().isEmpty(), c.added == 0) << "a refused text writes nothing";
        for (const Entry& e : d.entries())
            EXPECT_FALSE(hasUnusable(e.term) || hasUnusable(e.hint)) << e.term.toStdString();
        // The import was saved, so the next case's dictionary would load these terms and its count
        // would be too high. Clearing removes the stored value too.
        d.clearAll();
    }
}

// 1 MB of random bytes, as a paste of a binary file gives it: its lines are
// skipped and said to be, not imported as terms.
TEST_F(DictionaryImportTest, RandomBytesAreSkippedAndSaidToBe)
{
    // A fixed seed gives the same bytes on each run, so the bounds below cannot pass one time and
    // fail the next.
    QRandomGenerator random(20240502);
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    // 1 << 20 bytes are 262,144 words of four bytes. The size divides evenly, so no byte of the
    // uninitialized array is left unset.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const BulkTerms read = BulkTerms::read(QString::fromUtf8(bytes));
    EXPECT_FALSE(read.refused());
    EXPECT_GT(read.skipped, 10'000);
    // The division is on integers: 10,001 skipped lines would allow at most 499 found terms.
    EXPECT_LT(read.found, read.skipped / 20) << "what is left are lines of a character or two";
    // Only the end of the message is compared, because the number in front depends on the random
    // bytes.
    EXPECT_TRUE(read.skippedText().endsWith(
        u"lines were skipped: they held control characters or text that could not be read."));
    for (const BulkTerms::Term& t : read.terms)
        EXPECT_FALSE(hasUnusable(t.term) || hasUnusable(t.hint));
}

} // namespace
