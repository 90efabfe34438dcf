/*
 * Feeds JSON text to JsonArrayReader and checks which array elements come out and whether damage
 * is reported. The table tests drain a reader through readAll, which reduces each element to one
 * string, while the number tests call next themselves to look at field types and values. The last
 * two tests go one level up: records written with toJsonArray are decoded again from stored
 * settings, and a Store is opened on a damaged task list.
 */
#include "platform/JsonArrayReader.h"
#include "platform/SqliteUserDefaults.h"
#include "store/Records.h"
#include "store/StoreFixture.h"
#include "store/StoredCollection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

struct Read
{
    QStringList titles; // one per element: the object's "t" string, "<obj>" without one, "<value>" for a non-object
    bool failed = false;
    bool isArray = true;
};

// Takes elements until next returns false. failed is asked only after that, because damage can sit
// behind the last element: [{"t":"a"}] x delivers "a" first and fails afterwards. A true failed
// therefore does not mean that titles is empty.
Read readAll(const QByteArray& json)
{
    Read out;
    JsonArrayReader reader(json);
    out.isArray = reader.isArray();
    JsonArrayReader::Object o;
    bool isObject = false;
    while (reader.next(o, isObject)) {
        if (!isObject)
            out.titles << QStringLiteral("<value>");
        else if (const auto* f = o.find("t"); f && f->type == JsonArrayReader::Field::Type::String)
            out.titles << f->string;
        else
            out.titles << QStringLiteral("<obj>");
    }
    out.failed = reader.failed();
    return out;
}

TEST(JsonArrayReader, Cases)
{
    struct Case
    {
        const char* name;
        QByteArray json;
        QStringList titles;
        bool failed;
    };
    const QList<Case> cases = {
        {"empty", " [ ] ", {}, false},
        {"escapes", R"([{"t":"a\"b\\c\/d\n\u00e9\ud83d\ude80"}])", {QStringLiteral("a\"b\\c/d\né🚀")}, false},
        {"raw utf-8", "[{\"t\":\"ü🚀\"}]", {QStringLiteral("ü🚀")}, false},
        {"lone surrogate", R"([{"t":"x\ud800y"}])", {QStringLiteral("x\uFFFDy")}, false},
        {"nested values skipped",
         R"([{"n":{"a":[1,2,{"b":null}]},"t":"ok"},[1],3])",
         {QStringLiteral("ok"), QStringLiteral("<value>"), QStringLiteral("<value>")},
         false},
        {"last duplicate key wins", R"([{"t":"one","t":"two"}])", {QStringLiteral("two")}, false},
        {"syntax error keeps what came before",
         R"([{"t":"a"},{"t":"b"},{"t":)",
         {QStringLiteral("a"), QStringLiteral("b")},
         true},
        {"trailing garbage", R"([{"t":"a"}] x)", {QStringLiteral("a")}, true},
        {"control char in string", "[{\"t\":\"a\tb\"}]", {}, true},
        {"bad number", R"([{"t":"a","n":01}])", {}, true},
    };
    for (const Case& c : cases) {
        const Read r = readAll(c.json);
        EXPECT_EQ(r.titles, c.titles) << c.name;
        EXPECT_EQ(r.failed, c.failed) << c.name;
    }
    EXPECT_FALSE(readAll("{\"t\":1}").isArray);
    EXPECT_FALSE(readAll("").isArray);
}

// Damage costs only the record it is in: reading picks up again at the next
// record of the array, and the damage is still reported.
TEST(JsonArrayReader, DamageCostsOnlyTheDamagedRecord)
{
    struct Case
    {
        const char* name;
        QByteArray json;
        QStringList survivors;
    };
    // Recovery has to tell record starts from braces that only look like them. In the unterminated
    // string case the text after "b runs up to the next quote and swallows the opening of c's
    // record, yet c is expected, so reading must resume inside bytes already taken as string text.
    // A brace within a properly closed string (the fake record) or an object nested in a damaged
    // record starts no new record, so neither shows up among the survivors.
    const QList<Case> cases = {
        {"bad token inside a record", R"([{"t":"a"},{"t":"b","n":tru},{"t":"c"}])", {"a", "c"}},
        {"bad token after a nested record-like object",
         R"([{"t":"a"},{"t":"b","n":[{"x":1},{"t":"nested"}],"m":-},{"t":"c"}])",
         {"a", "c"}},
        {"braces and quotes inside a damaged record's string",
         R"([{"t":"a"},{"t":"},{\"t\":\"fake\"}","n":01},{"t":"c"}])",
         {"a", "c"}},
        {"unterminated string", R"([{"t":"a"},{"t":"b},{"t":"c"},{"t":"d"}])", {"a", "c", "d"}},
        {"string cut by a control character", "[{\"t\":\"a\"},{\"t\":\"b\n},{\"t\":\"c\"}]", {"a", "c"}},
        {"truncated inside a string", R"([{"t":"a"},{"t":"b"},{"t":"c)", {"a", "b"}},
        {"truncated inside a nested value", R"([{"t":"a"},{"t":"b","n":[1,{"x":)", {"a"}},
        {"truncated after a comma", R"([{"t":"a"},{"t":"b"},)", {"a", "b"}},
        {"truncated before the closing bracket", R"([{"t":"a"},{"t":"b"})", {"a", "b"}},
        {"stray closing brace", R"([{"t":"a"}},{"t":"b"}])", {"a", "b"}},
        {"stray closing brace inside a record", R"([{"t":"a",}"u":1},{"t":"b"}])", {"b"}},
        {"stray opening brace", R"([{"t":"a"},{{"t":"b"},{"t":"c"}])", {"a", "b", "c"}},
        {"stray closing bracket inside a record", R"([{"t":"a","n":1]},{"t":"b"}])", {"b"}},
        {"lost closing brace", R"([{"t":"a","u":1,{"t":"b"},{"t":"c"}])", {"b", "c"}},
        {"lost quote before a key", R"([{"t":"a",u":"x"},{"t":"b"}])", {"b"}},
        {"stray closing bracket between records", R"([{"t":"a"}],{"t":"b"}])", {"a", "b"}},
        {"missing comma", R"([{"t":"a"} {"t":"b"}])", {"a", "b"}},
        {"garbage between records", R"([{"t":"a"},xyz,{"t":"b"}, @@ ,{"t":"c"}])", {"a", "b", "c"}},
        {"damage in every other record", R"([{"t":"a",},{"t":"b"},{"t":"c":},{"t":"d"},{"t"}])", {"b", "d"}},
        {"damage right before the end", R"([{"t":"a"},{"t":"b",}])", {"a"}},
        {"empty element", R"([{"t":"a"},,{"t":"b"}])", {"a", "b"}},
    };
    for (const Case& c : cases) {
        const Read r = readAll(c.json);
        EXPECT_EQ(r.titles, c.survivors) << c.name << ": read " << r.titles.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(r.failed) << c.name;
    }
}

TEST(JsonArrayReader, NumbersAndDepth)
{
    // The first number is the lowest qint64, whose magnitude is one above the highest, so it
    // cannot be parsed as positive and then negated in the same type. The last is 2^64, beyond
    // qint64, and is expected as a Double instead of a wrapped integer.
    JsonArrayReader reader(R"([{"i":-9223372036854775808,"d":1.5e3,"big":18446744073709551616}])");
    JsonArrayReader::Object o;
    bool isObject = false;
    ASSERT_TRUE(reader.next(o, isObject));
    EXPECT_EQ(o.find("i")->integer, std::numeric_limits<qint64>::min());
    EXPECT_EQ(o.find("d")->type, JsonArrayReader::Field::Type::Double);
    EXPECT_EQ(o.find("d")->number, 1500.0);
    EXPECT_EQ(o.find("big")->type, JsonArrayReader::Field::Type::Double);

    // Deep nesting is refused, not recursed into without end.
    const QByteArray deep = "[{\"x\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}]";
    // The brackets balance, so only the depth of 100,000 can cause the failure.
    EXPECT_TRUE(readAll(deep).failed);
}

// Switches LC_NUMERIC to an installed locale whose decimal mark is a comma, and back.
class CommaDecimalLocale
{
public:
    // setlocale returns a pointer into storage that a later call may overwrite, so the old name is
    // copied into a string before the first switch.
    CommaDecimalLocale() : m_old(std::setlocale(LC_NUMERIC, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "es_ES.UTF-8",
                                 "it_IT.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point == std::string(",")) {
                m_active = true;
                return;
            }
        }
        // A name that setlocale accepted but whose mark is no comma would otherwise stay in force.
        std::setlocale(LC_NUMERIC, m_old.c_str());
    }
    // Runs after a skip or a failed ASSERT as well, since both return from the test body. The
    // setting is process-wide, so later tests depend on this.
    ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

TEST(JsonArrayReader, NumbersDoNotFollowTheUsersLocale)
{
    CommaDecimalLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no comma-decimal locale is installed";
    struct Case
    {
        const char* json;
        double number;
    };
    // A parser bound to the locale, such as strtod, would stop at the dot here and read 1.5 as 1
    // and -2.25e1 as -2. The results are compared exactly, so 1e-3 has to round to the same double
    // as the literal 0.001.
    const Case cases[] = {{"1.5", 1.5}, {"-2.25e1", -22.5}, {"1.5e3", 1500.0}, {"0.125", 0.125}, {"1e-3", 0.001}};
    for (const Case& c : cases) {
        const QByteArray json = QByteArray("[{\"n\":") + c.json + "}]"; // the reader only views it
        JsonArrayReader reader(json);
        JsonArrayReader::Object o;
        bool isObject = false;
        ASSERT_TRUE(reader.next(o, isObject)) << c.json;
        ASSERT_EQ(o.find("n")->type, JsonArrayReader::Field::Type::Double) << c.json;
        EXPECT_EQ(o.find("n")->number, c.number) << c.json;
    }
}

TEST(JsonArrayReader, WrittenRecordsReadBackEqual)
{
    TaskModel t;
    t.id = QStringLiteral("T");
    // The title ends in half a surrogate pair, which UTF-8 cannot represent, so this one character
    // cannot come back as it was.
    t.title = QStringLiteral("ctl \x01 quote \" slash \\ tab \t emoji 🚀 lone ") + QChar(0xD800);
    t.status = QStringLiteral("open");
    t.createdAt = t.updatedAt = QStringLiteral("2025-03-04T09:15:02.114Z");
    t.sortOrder = -5;
    t.tagId = QStringLiteral("P");

    QTemporaryDir dir;
    SqliteUserDefaults defaults(dir.filePath(QStringLiteral("d.sqlite")));
    // The same record twice also exercises the separator and shows that decoding does not fold a
    // repeated id.
    defaults.setData(QStringLiteral("k"), toJsonArray(QList<TaskModel>{t, t}));
    const auto decoded = decodeCollection<TaskModel>(
        defaults, QStringLiteral("k"), [](const JsonArrayReader::Object& o) { return fromJson<TaskModel>(o); });
    ASSERT_EQ(decoded.records.size(), 2);
    TaskModel expected = t;
    // One QChar, the lone surrogate, comes off and U+FFFD takes its place; the remaining fields
    // must match exactly.
    expected.title.chop(1);
    expected.title.append(QChar(0xFFFD));
    EXPECT_EQ(decoded.records.first(), expected);
    EXPECT_FALSE(decoded.unreadable);
}

// A damaged task record must not hide the running task stored after it (its open
// entry would be left without a task), and the damaged value is still kept aside.
using DamagedCollectionTest = StoreFixture;

TEST_F(DamagedCollectionTest, RecordsAfterTheDamageLoadAndTheValueIsKeptAside)
{
    const QByteArray raw = "[" + toJson(task(QStringLiteral("A"))) + R"(,{"id":"B","title":"Task B","status":open},)"
                           + toJson(task(QStringLiteral("C"), QStringLiteral("2024-05-02T08:00:00.000Z"), true)) + "]";
    put(SettingsKeys::tasks, raw);
    const QList<TimeEntry> entries{
        entry(QStringLiteral("e1"), QStringLiteral("C"), QStringLiteral("2024-05-02T11:00:00.000Z"))};
    put(SettingsKeys::timeEntries, toJsonArray(entries));

    Store& s = makeStore();
    ASSERT_EQ(s.tasks().size(), 2);
    EXPECT_EQ(s.tasks().at(0).id, QStringLiteral("A"));
    EXPECT_EQ(s.tasks().at(1).id, QStringLiteral("C"));
    ASSERT_TRUE(s.activeTask());
    EXPECT_EQ(s.activeTask()->id, QStringLiteral("C"));
    EXPECT_EQ(s.timeEntries(), entries);

    ASSERT_TRUE(s.save(SettingsKeys::tasks, s.tasks()));
    // The saved list has only A and C; the raw bytes, B's text included, must be found under the
    // second key.
    EXPECT_EQ(defaults->data(SettingsKeys::tasks + QStringLiteral(".unreadable")), raw);
}

} // namespace
