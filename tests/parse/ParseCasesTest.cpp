// The parser's table of cases (cases.jsonl): each line a transcript, the tasks,
// the vocabulary and the expected answer. Every case runs without a sentence
// embedding and with a scripted one; "vectors" scripts texts that should resemble
// another text, "expectWithEmbedding" the answer when the vectors change it.
#include "support/FakeSentenceEmbedding.h"
#include "support/ParseCaseJson.h"
#include "voice/parse/LocalVoiceParser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// One line of the table in parsed form. expectWithEmbedding equals expect unless the line has its
// own value for it.
struct ParseCase
{
    QString name;
    QJsonObject json;
    ParseCaseJson::Input input;
    LocalVoiceParser::ParseResult expect;
    LocalVoiceParser::ParseResult expectWithEmbedding;
    QJsonObject vectors;
};

std::vector<ParseCase> loadCases()
{
    std::vector<ParseCase> cases;
    QFile file(QStringLiteral(PARSE_CASES_FIXTURE));
    // A file that cannot be opened gives an empty table, which IsPresent reports.
    if (!file.open(QIODevice::ReadOnly))
        return cases;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A newline at the end of the file leaves an empty last piece after the split.
        if (line.trimmed().isEmpty())
            continue;
        // A line that is not valid JSON becomes an empty object here.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        ParseCase c;
        c.json = o;
        c.name = o.value(QStringLiteral("name")).toString();
        QString error;
        const auto input = ParseCaseJson::readInput(o, &error);
        const auto expect = ParseCaseJson::readResult(o.value(QStringLiteral("expect")).toObject(), &error);
        // An unreadable line stays in the table under a marked name, with input and expectation
        // left at their defaults. Both parameterised tests fail on that prefix, so a broken line
        // cannot drop out silently.
        if (!input || !expect) {
            c.name = QStringLiteral("unreadable ") + c.name + QStringLiteral(": ") + error;
            cases.push_back(c);
            continue;
        }
        c.input = *input;
        c.expect = *expect;
        c.expectWithEmbedding = *expect;
        if (o.contains(QStringLiteral("expectWithEmbedding")))
            c.expectWithEmbedding =
                *ParseCaseJson::readResult(o.value(QStringLiteral("expectWithEmbedding")).toObject(), &error);
        c.vectors = o.value(QStringLiteral("vectors")).toObject();
        cases.push_back(c);
    }
    return cases;
}

const std::vector<ParseCase>& allCases()
{
    // Read once, on first use. Indexes, test names and test bodies thus refer to the same vector,
    // and references into it stay valid for the whole run.
    static const std::vector<ParseCase> cases = loadCases();
    return cases;
}

// GoogleTest accepts only ASCII letters, digits and underscores in these names, and they must be
// unique. The index in front keeps "a b" and "a-b" apart, since both turn into "a_b"; case 7 named
// "don't stop" becomes "7_don_t_stop".
std::string testName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = std::to_string(info.param) + "_";
    // isLetterOrNumber() is also true for letters such as "é", hence the second check for ASCII.
    for (QChar c : allCases().at(info.param).name)
        name += c.isLetterOrNumber() && c.unicode() < 128 ? char(c.unicode()) : '_';
    return name;
}

// The tests are parameterised by position, so one number both picks the case and starts its name.
std::vector<size_t> caseIndexes()
{
    std::vector<size_t> indexes(allCases().size());
    for (size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = i;
    return indexes;
}

// Compares field by field, so a failure names the value that differs. The confidence gets a small
// tolerance because it can be the result of floating-point arithmetic.
void expectResult(const LocalVoiceParser::ParseResult& got, const LocalVoiceParser::ParseResult& want)
{
    EXPECT_EQ(got.action, want.action);
    EXPECT_EQ(got.taskId, want.taskId);
    EXPECT_EQ(got.taskTitle, want.taskTitle);
    EXPECT_EQ(got.reason, want.reason);
    EXPECT_NEAR(got.confidence, want.confidence, 1e-9);
    EXPECT_EQ(got.method, want.method);
}

// Hashed vectors for every text, and the scripted likenesses on top.
FakeEmbeddingProvider scriptedEmbedding(const QJsonObject& vectors)
{
    FakeEmbeddingProvider fake;
    fake.script->hashedByDefault = true;
    auto& scripted = fake.script->vectors;
    // A likeness may point at a text that is itself scripted: resolve those first.
    for (int round = 0; round < vectors.size(); ++round) {
        for (auto it = vectors.begin(); it != vectors.end(); ++it) {
            const QJsonObject likeness = it.value().toObject();
            const QString like = likeness.value(QStringLiteral("like")).toString();
            // A target that is not scripted gets its hashed vector, made with the script's
            // dimensions so that the lengths agree.
            const EmbeddingVector target = scripted.contains(like)
                                               ? scripted.value(like)
                                               : FakeSentenceEmbedding::hashedVector(like, fake.script->dimensions);
            scripted.insert(it.key(), FakeSentenceEmbedding::vectorLike(
                                          target, likeness.value(QStringLiteral("cosine")).toDouble(), it.key()));
        }
    }
    return fake;
}

class ParseCases : public ::testing::TestWithParam<size_t>
{};

TEST_P(ParseCases, WithoutEmbedding)
{
    const ParseCase& c = allCases().at(GetParam());
    // Stops before the parse, which would otherwise run on the default input of an unreadable
    // line.
    ASSERT_FALSE(c.name.startsWith(QStringLiteral("unreadable"))) << c.name.toStdString();
    // Has no provider, so the answer must come from the rules that need no vectors.
    const LocalVoiceParser parser;
    expectResult(parser.parse(c.input.transcript, c.input.tasks, c.input.vocabulary), c.expect);
}

TEST_P(ParseCases, WithScriptedEmbedding)
{
    const ParseCase& c = allCases().at(GetParam());
    ASSERT_FALSE(c.name.startsWith(QStringLiteral("unreadable"))) << c.name.toStdString();
    // A new fake for each case keeps the scripted likenesses of one line out of the others.
    const FakeEmbeddingProvider fake = scriptedEmbedding(c.vectors);
    const LocalVoiceParser parser(fake.provider());
    expectResult(parser.parse(c.input.transcript, c.input.tasks, c.input.vocabulary), c.expectWithEmbedding);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseCases, ::testing::ValuesIn(caseIndexes()), testName);

TEST(ParseCasesFixture, IsPresent)
{
    // Guards against a missing or cut-off table, with which the parameterised tests would have
    // little or nothing to check.
    ASSERT_GE(allCases().size(), 50u) << "cannot read " PARSE_CASES_FIXTURE;
}

// The command-line driver answers the same table, one line per line.
TEST(ParseCasesTool, AnswersTheTableWithoutEmbedding)
{
    QFile fixture(QStringLiteral(PARSE_CASES_FIXTURE));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QProcess tool;
    tool.start(QStringLiteral(PARSE_CASES_TOOL), {QStringLiteral("--no-embedding")});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write(fixture.readAll());
    // Signals the end of input; without it a tool that reads to the end would go on waiting and
    // the wait below would run out after 60 seconds.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    // At least, not exactly: the newline after the last answer leaves an extra empty piece.
    ASSERT_GE(lines.size(), qsizetype(allCases().size()));
    for (size_t i = 0; i < allCases().size(); ++i) {
        SCOPED_TRACE(allCases()[i].name.toStdString());
        // Answers and cases are matched by position alone, so one line too many or too few would
        // shift all that follow.
        const QJsonObject o = QJsonDocument::fromJson(lines.at(qsizetype(i))).object();
        // Absent values are written as null, not left out.
        EXPECT_TRUE(o.contains(QStringLiteral("taskId")) && o.contains(QStringLiteral("reason")));
        QString error;
        const auto got = ParseCaseJson::readResult(o, &error);
        ASSERT_TRUE(got) << error.toStdString();
        // Checked against expect and not expectWithEmbedding, because the tool runs with
        // --no-embedding.
        expectResult(*got, allCases()[i].expect);
    }
}

TEST(ParseCasesTool, ReportsUnreadableLinesAndGoesOn)
{
    QProcess tool;
    tool.start(QStringLiteral(PARSE_CASES_TOOL), {QStringLiteral("--no-embedding")});
    ASSERT_TRUE(tool.waitForStarted());
    // Four lines: a transcript of the wrong type, text that is not JSON, a task with nothing but
    // an id, and a good one. The good line comes last to show that the earlier errors do not end
    // the run.
    tool.write("{\"transcript\": 5}\nnot json\n{\"transcript\": \"done\", \"tasks\": [{\"id\": \"a\"}]}\n"
               "{\"transcript\": \"stop\"}\n");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(60000));
    // The exit code still reports the errors, although the last line was answered.
    EXPECT_EQ(tool.exitCode(), 2);
    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value(QStringLiteral("error")).toString(),
              QStringLiteral("line 1: \"transcript\" must be a string"));
    EXPECT_TRUE(QJsonDocument::fromJson(lines[1])
                    .object()
                    .value(QStringLiteral("error"))
                    .toString()
                    .startsWith(QStringLiteral("line 2: ")));
    EXPECT_TRUE(QJsonDocument::fromJson(lines[2])
                    .object()
                    .value(QStringLiteral("error"))
                    .toString()
                    .startsWith(QStringLiteral("line 3: task 0")));
    EXPECT_EQ(QJsonDocument::fromJson(lines[3]).object().value(QStringLiteral("action")).toString(),
              QStringLiteral("stop"));
}

} // namespace
